#include "update/version_resource.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace vantrel::update {
namespace {

constexpr char kNotProgram[] = "version resource: not a Windows program";
constexpr char kNone[] = "version resource: none";
constexpr char kMalformed[] = "version resource: malformed";

constexpr std::uint32_t kResourceVersion = 16;  // RT_VERSION
constexpr std::uint32_t kHighBit = 0x80000000U;

// Little-endian reads at offsets into a byte range; a read past the end gives 0 and marks the range
// bad, so that a walk reads on and looks at `bad` where it decides.
struct Bytes {
  std::string_view b;
  bool bad = false;

  bool Has(std::uint64_t off, std::uint64_t n) const { return off <= b.size() && n <= b.size() - off; }
  std::uint32_t U16(std::uint64_t off) {
    if (!Has(off, 2)) {
      bad = true;
      return 0;
    }
    return static_cast<std::uint8_t>(b[off]) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[off + 1])) << 8);
  }
  std::uint32_t U32(std::uint64_t off) { return U16(off) | (U16(off + 2) << 16); }
};

std::uint64_t Align4(std::uint64_t off) { return (off + 3) & ~std::uint64_t{3}; }

// Where the image's sections put a range given by its virtual address, as an offset into the file.
struct Sections {
  Bytes* file;
  std::uint64_t table = 0;
  std::uint32_t count = 0;

  std::optional<std::uint64_t> Offset(std::uint32_t rva, std::uint32_t size) const {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t h = table + std::uint64_t{40} * i;
      const std::uint32_t va = file->U32(h + 12);
      const std::uint32_t raw_size = file->U32(h + 16);
      const std::uint32_t raw = file->U32(h + 20);
      if (file->bad) {
        return std::nullopt;
      }
      if (rva >= va && std::uint64_t{rva} - va + size <= raw_size) {
        const std::uint64_t off = std::uint64_t{raw} + (rva - va);
        return file->Has(off, size) ? std::optional(off) : std::nullopt;
      }
    }
    return std::nullopt;
  }
};

// The resource tree's entry of a directory: the one with id `id`, or with no id given the first.
// Returns the entry's target field (a subdirectory when the high bit is set, else a data entry).
std::optional<std::uint32_t> DirEntry(Bytes& f, std::uint64_t dir, std::optional<std::uint32_t> id) {
  const std::uint32_t named = f.U16(dir + 12);
  const std::uint32_t ids = f.U16(dir + 14);
  for (std::uint32_t i = 0; i < named + ids && !f.bad; ++i) {
    const std::uint64_t e = dir + 16 + std::uint64_t{8} * i;
    const std::uint32_t name = f.U32(e);
    // Named entries come first; an id is looked for among the numbered ones.
    if (!id || (i >= named && (name & kHighBit) == 0 && (name & 0xFFFF) == *id)) {
      const std::uint32_t target = f.U32(e + 4);
      return f.bad ? std::nullopt : std::optional(target);
    }
  }
  return std::nullopt;
}

// One node of the version information: a length, a value and child nodes, each aligned to 4 bytes
// from the start of the information.
struct Node {
  std::string key;  // ASCII; other characters become '?'
  std::uint32_t type = 0;
  std::uint64_t value = 0;      // offset of the value
  std::uint64_t value_end = 0;  // its end
  std::uint64_t children = 0;   // offset of the first child
  std::uint64_t end = 0;        // end of the node
};

std::optional<Node> ReadNode(Bytes& info, std::uint64_t off, std::uint64_t limit) {
  const std::uint32_t len = info.U16(off);
  const std::uint32_t value_len = info.U16(off + 2);
  Node n;
  n.type = info.U16(off + 4);
  if (info.bad || len < 6 || off + len > limit) {
    return std::nullopt;
  }
  n.end = off + len;
  std::uint64_t p = off + 6;
  while (true) {
    if (p + 2 > n.end) {
      return std::nullopt;
    }
    const std::uint32_t c = info.U16(p);
    p += 2;
    if (c == 0) {
      break;
    }
    n.key += c < 0x80 ? static_cast<char>(c) : '?';
  }
  n.value = std::min(Align4(p), n.end);
  // Text values count 16-bit units, binary ones bytes; tools differ, so a value never reaches past
  // its node.
  const std::uint64_t value_bytes = n.type == 1 ? std::uint64_t{value_len} * 2 : value_len;
  n.value_end = std::min(n.value + value_bytes, n.end);
  n.children = std::min(Align4(n.value_end), n.end);
  return n;
}

// The child nodes of `parent`.
std::optional<std::vector<Node>> Children(Bytes& info, const Node& parent) {
  std::vector<Node> out;
  for (std::uint64_t p = parent.children; p + 6 <= parent.end;) {
    auto n = ReadNode(info, p, parent.end);
    if (!n) {
      return std::nullopt;
    }
    p = Align4(n->end);
    out.push_back(std::move(*n));
  }
  return out;
}

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// A text value up to its terminating NUL.
std::string Text(Bytes& info, const Node& n) {
  std::string out;
  for (std::uint64_t p = n.value; p + 2 <= n.end; p += 2) {
    const std::uint32_t c = info.U16(p);
    if (c == 0) {
      break;
    }
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

base::Result<std::string> ProductVersionOfInfo(std::string_view data) {
  Bytes info{data};
  auto root = ReadNode(info, 0, data.size());
  if (!root || root->key != "VS_VERSION_INFO") {
    return base::Error(kMalformed);
  }
  auto top = Children(info, *root);
  if (!top) {
    return base::Error(kMalformed);
  }
  std::vector<std::string> wanted;
  std::vector<Node> tables;
  for (const Node& n : *top) {
    auto kids = Children(info, n);
    if (!kids) {
      return base::Error(kMalformed);
    }
    if (n.key == "VarFileInfo") {
      for (const Node& var : *kids) {
        if (var.key == "Translation" && var.value + 4 <= var.value_end && wanted.empty()) {
          char name[9];
          std::snprintf(name, sizeof(name), "%04x%04x", info.U16(var.value), info.U16(var.value + 2));
          wanted.emplace_back(name);
        }
      }
    } else if (n.key == "StringFileInfo") {
      tables.insert(tables.end(), kids->begin(), kids->end());
    }
  }
  wanted.emplace_back("040904b0");
  for (const std::string& name : wanted) {
    for (const Node& table : tables) {
      if (!SameKey(table.key, name)) {
        continue;
      }
      auto strings = Children(info, table);
      if (!strings) {
        return base::Error(kMalformed);
      }
      for (const Node& s : *strings) {
        if (s.key == "ProductVersion") {
          std::string v = Text(info, s);
          if (!v.empty()) {
            return v;
          }
        }
      }
    }
  }
  return base::Error("version resource: no ProductVersion");
}

}  // namespace

base::Result<std::string> ProductVersionOf(std::string_view image) {
  Bytes f{image};
  if (image.size() < 64 || image.substr(0, 2) != "MZ") {
    return base::Error(kNotProgram);
  }
  const std::uint32_t pe = f.U32(0x3C);
  if (!f.Has(pe, 24) || image.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    return base::Error(kNotProgram);
  }
  const std::uint64_t coff = std::uint64_t{pe} + 4;
  const std::uint64_t opt = coff + 20;
  const std::uint32_t opt_size = f.U16(coff + 16);
  std::uint64_t count_at = 0;
  std::uint64_t dirs_at = 0;
  switch (f.U16(opt)) {
    case 0x10B:  // PE32
      count_at = 92;
      dirs_at = 96;
      break;
    case 0x20B:  // PE32+
      count_at = 108;
      dirs_at = 112;
      break;
    default:
      return base::Error(kNotProgram);
  }
  // The resource table is the third data directory.
  if (f.U32(opt + count_at) < 3 || dirs_at + 24 > opt_size) {
    return base::Error(kNone);
  }
  const std::uint32_t rsrc_rva = f.U32(opt + dirs_at + 16);
  const Sections sections{&f, opt + opt_size, f.U16(coff + 2)};
  if (f.bad) {
    return base::Error(kMalformed);
  }
  if (rsrc_rva == 0) {
    return base::Error(kNone);
  }
  const auto root = sections.Offset(rsrc_rva, 16);
  if (!root) {
    return base::Error(kMalformed);
  }
  // Three levels: the resource type, the resource's name, its language (the first of each).
  std::uint64_t dir = *root;
  std::optional<std::uint32_t> id = kResourceVersion;
  for (int level = 0; level < 2; ++level) {
    const auto target = DirEntry(f, dir, id);
    if (!target) {
      return base::Error(f.bad ? kMalformed : kNone);
    }
    if ((*target & kHighBit) == 0) {
      return base::Error(kMalformed);
    }
    dir = *root + (*target & ~kHighBit);
    id.reset();
  }
  const auto leaf = DirEntry(f, dir, std::nullopt);
  if (!leaf || (*leaf & kHighBit) != 0) {
    return base::Error(f.bad || leaf ? kMalformed : kNone);
  }
  const std::uint64_t entry = *root + *leaf;
  const std::uint32_t data_rva = f.U32(entry);
  const std::uint32_t data_size = f.U32(entry + 4);
  if (f.bad) {
    return base::Error(kMalformed);
  }
  const auto data = sections.Offset(data_rva, data_size);
  if (!data) {
    return base::Error(kMalformed);
  }
  return ProductVersionOfInfo(image.substr(*data, data_size));
}

}  // namespace vantrel::update
