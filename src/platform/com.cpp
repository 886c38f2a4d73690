/*
 * Parses GUID text, formats result codes and runs COM work on a fresh thread. The readers advance
 * one shared position, so their call order is the grammar and the first failure stops the rest. An
 * exception from the body crosses back after the join.
 */
#include "platform/com.h"

#include <cctype>
#include <string>
#include <thread>

#include "base/task.h"
#include "base/text.h"
#include "platform/com_sys.h"

namespace vantrel::platform {
namespace {

// Reads `digits` hexadecimal digits at `pos`; false when one is missing.
bool ReadHex(std::string_view s, std::size_t& pos, int digits, std::uint32_t* out) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    if (pos >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[pos]))) {
      return false;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[pos])));
    // Digits sort below letters, so '7' gives 7 and 'c' gives 12; "1f" accumulates to 1 * 16 + 15
    // = 31.
    v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  *out = v;
  return true;
}

bool ReadDash(std::string_view s, std::size_t& pos) {
  if (pos < s.size() && s[pos] == '-') {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

ComGUID ComGUIDFromString(std::string_view text) {
  ComGUID g;
  std::size_t pos = 0;
  std::uint32_t v = 0;
  bool ok = ReadHex(text, pos, 8, &g.data1) && ReadDash(text, pos) && ReadHex(text, pos, 4, &v);
  if (ok) {
    g.data2 = static_cast<std::uint16_t>(v);
    ok = ReadDash(text, pos) && ReadHex(text, pos, 4, &v);
  }
  if (ok) {
    g.data3 = static_cast<std::uint16_t>(v);
    ok = ReadDash(text, pos);
  }
  for (int i = 0; ok && i < 8; ++i) {
    // The last dash splits the eight bytes into two and six.
    if (i == 2) {
      ok = ReadDash(text, pos);
    }
    ok = ok && ReadHex(text, pos, 2, &v);
    if (ok) {
      g.data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
  }
  if (!ok) {
    base::Fatal("invalid GUID string: " + std::string(text));
  }
  return g;
}

base::Error ComError(std::string_view step, HResult hr) {
  return base::Error(base::Format("%s: hr=0x%08x", {step, hr}));
}

void RunPinnedCOM(const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread([&] {
    base::RunTaskStartHook();
    // Outlives the try block, so COM is left only after the body has unwound, even on a throw.
    const auto apartment = sys::EnterComApartment();
    try {
      body();
    } catch (...) {
      // Escaping the thread function would terminate the process; the join orders this write
      // before the read below.
      failure = std::current_exception();
    }
  }).join();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace vantrel::platform
