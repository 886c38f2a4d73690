// Test files in the form of a Windows program: a 64-bit (or 32-bit) PE image whose one section holds a
// resource tree with a version resource, laid out as the resource compiler and linker lay it out. The
// Wine suite checks that Windows' own version API reads from these images what ProductVersionOf reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::update::testing {

struct StringTable {
  std::string name;  // language and code page in hex, "040904b0"
  std::vector<std::pair<std::string, std::string>> strings;
};

inline void PutU16(std::string& s, size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& s, size_t at, std::uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}
inline void AppendU16(std::string& s, std::uint32_t v) {
  s.append(2, '\0');
  PutU16(s, s.size() - 2, v);
}
inline void AppendU32(std::string& s, std::uint32_t v) {
  s.append(4, '\0');
  PutU32(s, s.size() - 4, v);
}
inline void Pad4(std::string& s) { s.append((4 - s.size() % 4) % 4, '\0'); }
inline std::string Utf16z(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    AppendU16(out, static_cast<unsigned char>(c));
  }
  AppendU16(out, 0);
  return out;
}

// One node of the version information: length, value length, type, key, value, children.
inline std::string VersionNode(std::string_view key, std::uint32_t type, std::string_view value,
                               std::uint32_t value_len, const std::vector<std::string>& children) {
  std::string out(6, '\0');
  out += Utf16z(key);
  Pad4(out);
  out += value;
  for (const std::string& c : children) {
    Pad4(out);
    out += c;
  }
  PutU16(out, 0, static_cast<std::uint32_t>(out.size()));
  PutU16(out, 2, value_len);
  PutU16(out, 4, type);
  return out;
}

// VS_VERSIONINFO with the given string tables and, when given, a translation (language, code page).
inline std::string VersionInfo(const std::vector<StringTable>& tables,
                               std::optional<std::pair<std::uint32_t, std::uint32_t>> translation) {
  std::string fixed;
  for (std::uint32_t v :
       {0xFEEF04BDU, 0x00010000U, 0x00010000U, 0U, 0x00010000U, 0U, 0x3FU, 0U, 0x40004U, 1U, 0U, 0U, 0U}) {
    AppendU32(fixed, v);
  }
  std::vector<std::string> table_nodes;
  for (const StringTable& t : tables) {
    std::vector<std::string> strings;
    for (const auto& [k, v] : t.strings) {
      strings.push_back(VersionNode(k, 1, Utf16z(v), static_cast<std::uint32_t>(v.size() + 1), {}));
    }
    table_nodes.push_back(VersionNode(t.name, 1, "", 0, strings));
  }
  std::vector<std::string> top{VersionNode("StringFileInfo", 1, "", 0, table_nodes)};
  if (translation) {
    std::string tr;
    AppendU16(tr, translation->first);
    AppendU16(tr, translation->second);
    top.push_back(VersionNode("VarFileInfo", 1, "", 0, {VersionNode("Translation", 0, tr, 4, {})}));
  }
  return VersionNode("VS_VERSION_INFO", 0, fixed, static_cast<std::uint32_t>(fixed.size()), top);
}

// A program image whose resource section holds `version_info` as resource 1 of type RT_VERSION in US
// English (no resource section when empty), filled up with `fill` to `size` bytes when that is larger.
inline std::string ProgramImage(std::string_view version_info, size_t size = 0, bool pe32 = false,
                                char fill = 'x') {
  constexpr std::uint32_t kSectionRva = 0x1000;
  constexpr std::uint32_t kFileAlign = 0x200;
  // The resource tree: type 16 -> name 1 -> language 0x409 -> data entry -> the data.
  std::string rsrc;
  auto dir = [&](std::uint32_t id, std::uint32_t target) {
    AppendU32(rsrc, 0);
    AppendU32(rsrc, 0);
    AppendU32(rsrc, 0);
    AppendU16(rsrc, 0);  // named entries
    AppendU16(rsrc, 1);  // numbered entries
    AppendU32(rsrc, id);
    AppendU32(rsrc, target);
  };
  if (!version_info.empty()) {
    dir(16, 0x80000000U | 24);
    dir(1, 0x80000000U | 48);
    dir(0x409, 72);
    AppendU32(rsrc, kSectionRva + 88);  // the data's address
    AppendU32(rsrc, static_cast<std::uint32_t>(version_info.size()));
    AppendU32(rsrc, 0);
    AppendU32(rsrc, 0);
    rsrc += version_info;
  }
  const std::uint32_t raw_size =
      static_cast<std::uint32_t>((rsrc.size() + kFileAlign - 1) / kFileAlign * kFileAlign);
  const std::uint32_t opt_size = pe32 ? 224 : 240;

  std::string img(kFileAlign, '\0');
  img[0] = 'M';
  img[1] = 'Z';
  PutU32(img, 0x3C, 0x40);
  img.replace(0x40, 4, std::string("PE\0\0", 4));
  const size_t coff = 0x44;
  PutU16(img, coff, pe32 ? 0x14C : 0x8664);
  PutU16(img, coff + 2, 1);  // sections
  PutU16(img, coff + 16, opt_size);
  PutU16(img, coff + 18, pe32 ? 0x0102 : 0x0022);
  const size_t opt = coff + 20;
  PutU16(img, opt, pe32 ? 0x10B : 0x20B);
  PutU32(img, opt + 8, raw_size);  // initialised data
  if (pe32) {
    PutU32(img, opt + 28, 0x400000);  // image base
  } else {
    PutU32(img, opt + 24, 0x40000000);
    PutU32(img, opt + 28, 0x1);
  }
  PutU32(img, opt + 32, 0x1000);  // section alignment
  PutU32(img, opt + 36, kFileAlign);
  PutU16(img, opt + 40, 6);                                                   // operating system version
  PutU16(img, opt + 48, 6);                                                   // subsystem version
  PutU32(img, opt + 56, kSectionRva + (raw_size + 0xFFF) / 0x1000 * 0x1000);  // image size
  PutU32(img, opt + 60, kFileAlign);                                          // headers size
  PutU16(img, opt + 68, 2);                                                   // GUI subsystem
  const size_t count_at = pe32 ? 92 : 108;
  PutU32(img, opt + count_at, 16);
  if (!rsrc.empty()) {
    PutU32(img, opt + count_at + 4 + 16, kSectionRva);
    PutU32(img, opt + count_at + 4 + 20, static_cast<std::uint32_t>(rsrc.size()));
  }
  const size_t sec = opt + opt_size;
  img.replace(sec, 5, ".rsrc");
  PutU32(img, sec + 8, static_cast<std::uint32_t>(rsrc.size()));
  PutU32(img, sec + 12, kSectionRva);
  PutU32(img, sec + 16, raw_size);
  PutU32(img, sec + 20, kFileAlign);
  PutU32(img, sec + 36, 0x40000040);  // initialised data, readable
  rsrc.resize(raw_size, '\0');
  img += rsrc;
  if (img.size() < size) {
    img.resize(size, fill);
  }
  return img;
}

// A program that reports `version`, as our own build does, filled up to `size` bytes.
inline std::string ProgramWithVersion(std::string_view version, size_t size = 0) {
  const std::string v(version);
  return ProgramImage(
      VersionInfo({{"040904b0", {{"FileVersion", v}, {"ProductName", "Vantrel"}, {"ProductVersion", v}}}},
                  std::pair<std::uint32_t, std::uint32_t>{0x409, 1200}),
      size);
}

}  // namespace vantrel::update::testing
