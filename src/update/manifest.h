// The update feed's manifest ("update-windows-amd64.json") and release version comparison. Pure
// functions; any thread.
//
// Manifest form:
//   {"version": "0.2.0", "url": "https://…/Vantrel.exe", "size": 1234567,
//    "sha512": "<128 lower-case hex digits: the file's SHA-512>",
//    "signature": "<Base64 of the 64-byte Ed25519 signature of the release statement>", "notes": "…"}
// "notes" may be absent; every other member is required. The signature covers version, size and
// digest together (release.h), so none of them can be changed without the release key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::update {

struct Manifest {
  std::string version;
  std::string url;
  std::int64_t size = 0;
  std::string sha512;     // lower-case hex, 128 digits
  std::string signature;  // Base64, 64 bytes decoded
  std::string notes;
};

// Errors: "manifest: not a JSON object", "manifest: missing or bad %q", "manifest: version %q: …",
// "manifest: url must be https or http: %q", "manifest: size out of range".
base::Result<Manifest> ParseManifest(std::string_view text);

// Whether a manifest's download address may be used with a feed at `feed_url`: only https, unless the
// feed itself is plain http (a test build pointed at a local server). Error: "manifest: url must be
// https: %q".
base::Status CheckDownloadURL(std::string_view feed_url, std::string_view url);

// Writes a manifest in the form ParseManifest reads.
std::string FormatManifest(const Manifest& m);

// Compares two release versions: -1, 0 or 1. A version is "1.2.3" (a leading "v" allowed, any number
// of numeric parts, missing parts count as 0) with an optional pre-release suffix "-rc.2" that sorts
// before the release. Pre-releases follow semantic versioning's precedence: their dot-separated
// identifiers compare one by one, numeric ones as numbers ("rc.9" before "rc.10") and before
// alphanumeric ones, which compare in ASCII order; a shorter list that is a prefix sorts first.
// Errors: "version %q: not a release version".
base::Result<int> CompareVersions(std::string_view a, std::string_view b);

}  // namespace vantrel::update
