/*
 * Turns the update feed's JSON into a checked Manifest and puts release versions in order.
 * ParseManifest copies the required texts, then checks their form, so what it returns has a
 * comparable version, a digest in one spelling, an http or https address and a bounded size;
 * whether the signature holds is left to release.cpp. ParseVersion splits a version into views of
 * the caller's text, and CompareVersions goes through the numeric parts before ComparePre settles
 * a tie. Nothing is kept between calls.
 */
#include "update/manifest.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace vantrel::update {
namespace {

// Both lists keep the order of the text, most significant entry first. ParseVersion never returns
// one with empty parts.
struct Parsed {
  std::vector<std::uint64_t> parts;
  std::vector<std::string_view> pre;  // the pre-release identifiers; none for a release
};

// An empty id would pass as numeric; ParseVersion has refused those before the comparison gets
// here.
bool IsNumeric(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIdentifier(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// The parsed form points into `v`, which must outlive it.
std::optional<Parsed> ParseVersion(std::string_view v) {
  // Only one letter is dropped: "v1.2" reads as "1.2", while "vv1.2" fails at its first part.
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) {
    v.remove_prefix(1);
  }
  Parsed out;
  // The suffix is cut off at the first dash before the dots are looked at, since it may hold both:
  // "1.2.0-rc-1.2" gives the parts 1, 2, 0 and the identifiers "rc-1" and "2".
  if (const size_t dash = v.find('-'); dash != std::string_view::npos) {
    std::string_view pre = v.substr(dash + 1);
    v = v.substr(0, dash);
    while (true) {
      const size_t dot = pre.find('.');
      const std::string_view id = pre.substr(0, dot);
      // Refuses an empty identifier, as in "1.0-" or "1.0-rc..1", and a build suffix, as in
      // "1.0-rc+5".
      if (!IsIdentifier(id)) {
        return std::nullopt;
      }
      out.pre.push_back(id);
      if (dot == std::string_view::npos) {
        break;
      }
      pre.remove_prefix(dot + 1);
    }
  }
  while (true) {
    const size_t dot = v.find('.');
    const std::string_view part = v.substr(0, dot);
    std::uint64_t n = 0;
    const auto res = std::from_chars(part.data(), part.data() + part.size(), n);
    // from_chars stops at the first character that is no digit and reports overflow, so the whole
    // part must be consumed: "1.2.", "1.x" and a part of 18446744073709551616 are all refused.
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

// string_view::compare promises only the sign of its result, while CompareVersions promises
// exactly -1, 0 or 1.
int Signum(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Numeric identifiers compare as numbers of any length: without leading zeros, the longer is larger.
int CompareNumeric(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    const size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  a = strip(a);
  b = strip(b);
  // "010" against "9" becomes "10" against "9", and the longer wins. At equal length the order of
  // the characters is the order of the numbers; "0" and "000" both become empty and are equal.
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  return Signum(a.compare(b));
}

int ComparePre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.empty() || b.empty()) {
    // A release is newer than its pre-releases.
    return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  }
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = IsNumeric(a[i]);
    const bool nb = IsNumeric(b[i]);
    int c = 0;
    if (na && nb) {
      c = CompareNumeric(a[i], b[i]);
    } else if (na != nb) {
      c = na ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else {
      c = Signum(a[i].compare(b[i]));
    }
    if (c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal here, so the longer list is the newer: "rc" sorts before
  // "rc.1".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
    // Missing parts read as 0, which makes "1.2" and "1.2.0" equal.
    const std::uint64_t x = i < pa->parts.size() ? pa->parts[i] : 0;
    const std::uint64_t y = i < pb->parts.size() ? pb->parts[i] : 0;
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return ComparePre(pa->pre, pb->pre);
}

base::Result<Manifest> ParseManifest(std::string_view text) {
  // With the last argument false, malformed text gives a discarded value instead of an exception.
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
  VT_TRY(str("sha512", m.sha512));
  VT_TRY(str("signature", m.signature));
  // Comparing the version with itself can only fail in parsing, so this tests the form alone and
  // keeps unreadable versions away from later comparisons.
  if (auto v = CompareVersions(m.version, m.version); !v.ok()) {
    return base::Error::Wrap("manifest", v.error());
  }
  // One spelling of the digest only: the signed statement holds it as written.
  if (m.sha512.size() != 128 || !std::all_of(m.sha512.begin(), m.sha512.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      })) {
    return base::Error("manifest: missing or bad \"sha512\"");
  }
  if (m.url.rfind("https://", 0) != 0 && m.url.rfind("http://", 0) != 0) {
    return base::Error(base::Format("manifest: url must be https or http: %q", {m.url}));
  }
  const auto size = j.find("size");
  // A fraction such as 12.0 is refused, and so is a number too large for 64 bits, which the
  // library reads as floating point.
  if (size == j.end() || !size->is_number_integer()) {
    return base::Error("manifest: missing or bad \"size\"");
  }
  // An unsigned value above the signed range turns negative here and is caught by the check for
  // m.size <= 0.
  m.size = size->get<std::int64_t>();
  // An executable of ours is a few megabytes; refuse what cannot be one before downloading it.
  if (m.size <= 0 || m.size > (std::int64_t{256} << 20)) {
    return base::Error("manifest: size out of range");
  }
  // Notes are optional: a value that is not a string is passed over and the manifest still
  // accepted.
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
  // The ordered form writes the members in the order they are set; the plain json type would sort
  // them by name.
  nlohmann::ordered_json j;
  j["version"] = m.version;
  j["url"] = m.url;
  j["size"] = m.size;
  j["sha512"] = m.sha512;
  j["signature"] = m.signature;
  if (!m.notes.empty()) {
    j["notes"] = m.notes;
  }
  return j.dump(2) + "\n";
}

}  // namespace vantrel::update
