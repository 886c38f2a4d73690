#include "gui/update/manifest.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace vantrel::gui::update {
namespace {

struct Parsed {
  std::vector<std::uint64_t> parts;
  std::string pre;  // empty for a release
};

std::optional<Parsed> ParseVersion(std::string_view v) {
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) {
    v.remove_prefix(1);
  }
  Parsed out;
  if (const size_t dash = v.find('-'); dash != std::string_view::npos) {
    out.pre = std::string(v.substr(dash + 1));
    v = v.substr(0, dash);
    if (out.pre.empty()) {
      return std::nullopt;
    }
  }
  while (true) {
    const size_t dot = v.find('.');
    const std::string_view part = v.substr(0, dot);
    std::uint64_t n = 0;
    const auto res = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || res.ec != std::errc() || res.ptr != part.data() + part.size()) {
      return std::nullopt;
    }
    out.parts.push_back(n);
    if (dot == std::string_view::npos) {
      break;
    }
    v.remove_prefix(dot + 1);
  }
  return out;
}

}  // namespace

base::Result<int> CompareVersions(std::string_view a, std::string_view b) {
  const auto pa = ParseVersion(a);
  if (!pa) {
    return base::Error(base::Format("version %q: not a release version", {a}));
  }
  const auto pb = ParseVersion(b);
  if (!pb) {
    return base::Error(base::Format("version %q: not a release version", {b}));
  }
  const size_t n = std::max(pa->parts.size(), pb->parts.size());
  for (size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < pa->parts.size() ? pa->parts[i] : 0;
    const std::uint64_t y = i < pb->parts.size() ? pb->parts[i] : 0;
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (pa->pre == pb->pre) {
    return 0;
  }
  if (pa->pre.empty() || pb->pre.empty()) {
    return pa->pre.empty() ? 1 : -1;  // a release is newer than its pre-releases
  }
  return pa->pre < pb->pre ? -1 : 1;
}

base::Result<Manifest> ParseManifest(std::string_view text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    return base::Error("manifest: not a JSON object");
  }
  auto str = [&](const char* key, std::string& out) -> base::Status {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
      return base::Error(base::Format("manifest: missing or bad %q", {key}));
    }
    out = it->get<std::string>();
    return {};
  };
  Manifest m;
  VT_TRY(str("version", m.version));
  VT_TRY(str("url", m.url));
  VT_TRY(str("signature", m.signature));
  if (auto v = CompareVersions(m.version, m.version); !v.ok()) {
    return base::Error::Wrap("manifest", v.error());
  }
  if (m.url.rfind("https://", 0) != 0 && m.url.rfind("http://", 0) != 0) {
    return base::Error(base::Format("manifest: url must be https or http: %q", {m.url}));
  }
  const auto size = j.find("size");
  if (size == j.end() || !size->is_number_integer()) {
    return base::Error("manifest: missing or bad \"size\"");
  }
  m.size = size->get<std::int64_t>();
  // An executable of ours is a few megabytes; refuse what cannot be one before downloading it.
  if (m.size <= 0 || m.size > (std::int64_t{256} << 20)) {
    return base::Error("manifest: size out of range");
  }
  if (const auto notes = j.find("notes"); notes != j.end() && notes->is_string()) {
    m.notes = notes->get<std::string>();
  }
  return m;
}

base::Status CheckDownloadURL(std::string_view feed_url, std::string_view url) {
  const bool feed_is_http = feed_url.rfind("http://", 0) == 0;
  if (url.rfind("https://", 0) == 0 || (feed_is_http && url.rfind("http://", 0) == 0)) {
    return {};
  }
  return base::Error(base::Format("manifest: url must be https: %q", {url}));
}

std::string FormatManifest(const Manifest& m) {
  nlohmann::ordered_json j;
  j["version"] = m.version;
  j["url"] = m.url;
  j["size"] = m.size;
  j["signature"] = m.signature;
  if (!m.notes.empty()) {
    j["notes"] = m.notes;
  }
  return j.dump(2) + "\n";
}

}  // namespace vantrel::gui::update
