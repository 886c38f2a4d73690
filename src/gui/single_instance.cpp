/*
 * Packs a second instance's arguments and working folder into one flat byte string, unpacks it
 * again, and derives the key a lock is named by. The encoder writes the magic, the argument count
 * and length-prefixed texts; the decoder walks the same sequence with a forward-only cursor and
 * gives up at the first piece that does not fit. A layout change must be made on both sides.
 */
#include "gui/single_instance.h"

#include <cstdint>

namespace vantrel::gui {
namespace {

constexpr std::string_view kMagic = "VTH1";

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

void PutText(std::string& out, std::string_view s) {
  PutU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  std::optional<std::uint32_t> U32() {
    // pos_ never passes the size, so this unsigned subtraction cannot wrap.
    if (b_.size() - pos_ < 4) {
      return std::nullopt;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      // Without the unsigned char step a byte such as 0xFF could sign-extend and set the higher
      // bits too.
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b_[pos_ + i])) << (8 * i);
    }
    pos_ += 4;
    return v;
  }
  std::optional<std::string> Text() {
    auto n = U32();
    if (!n || b_.size() - pos_ < *n) {
      return std::nullopt;
    }
    std::string s(b_.substr(pos_, *n));
    pos_ += *n;
    return s;
  }
  bool AtEnd() const { return pos_ == b_.size(); }

 private:
  std::string_view b_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string EncodeHandOver(const SecondInstance& si) {
  std::string out(kMagic);
  PutU32(out, static_cast<std::uint32_t>(si.args.size()));
  for (const auto& a : si.args) {
    PutText(out, a);
  }
  PutText(out, si.working_dir);
  return out;
}

std::optional<SecondInstance> DecodeHandOver(std::string_view bytes) {
  if (bytes.size() > kMaxHandOverBytes || bytes.substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  Reader r(bytes.substr(kMagic.size()));
  auto count = r.U32();
  // Checked before the reserve below, so a made-up count cannot ask for a huge allocation.
  if (!count || *count > kMaxHandOverArgs) {
    return std::nullopt;
  }
  SecondInstance si;
  si.args.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto a = r.Text();
    if (!a) {
      return std::nullopt;
    }
    si.args.push_back(std::move(*a));
  }
  auto dir = r.Text();
  if (!dir || !r.AtEnd()) {
    return std::nullopt;
  }
  si.working_dir = std::move(*dir);
  return si;
}

std::string SingleInstanceKey(std::string_view name, std::string_view identifier) {
  std::string key(identifier.empty() ? name : identifier);
  for (char& c : key) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    }
  }
  if (key.size() > 120) {
    std::size_t n = 120;
    // key[n] is the first byte dropped. A three-byte character at 119 to 121 has a continuation
    // byte at 120, so n steps back to 119 and the whole character goes.
    while (n > 0 && (static_cast<unsigned char>(key[n]) & 0xC0) == 0x80) {
      --n;  // do not split a UTF-8 sequence
    }
    key.resize(n);
  }
  return key;
}

}  // namespace vantrel::gui
