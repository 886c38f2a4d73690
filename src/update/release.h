// What a release signs, and the checks that a manifest and a release file pass before anything of
// theirs is installed. Pure functions; any thread.
//
// The release key signs one statement per release, a fixed text of the three things a manifest claims
// about its file:
//   "Vantrel update\nversion: <version>\nsize: <bytes>\nsha512: <lower-case hex>\n"
// so a feed can neither pass an old file off under a newer version nor change the file. The file's
// own version resource is checked against the manifest as well, so a release signed by mistake under
// the wrong version is caught too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "update/manifest.h"

namespace vantrel::update {

// A release that must not be installed: not what its manifest says, not signed by the release key,
// or not newer than the running program.
inline constexpr base::ErrorKind kRefused{"update refused"};

// The signed statement.
std::string ReleaseStatement(std::string_view version, std::int64_t size, std::string_view sha512);

// For the release tool and tests: fills in the size, digest and signature of `m` for `file`, whose
// version resource must name m.version. Errors: "sign: version resource: …", "sign: the file's
// version is %q, not %q", "sign: <signature error>".
base::Status SignRelease(Manifest& m, std::string_view file, std::string_view private_b64);

// Whether the manifest's signature holds for its version, size and digest under `public_key`.
// Error: "manifest signature: <signature error>".
base::Status VerifyManifest(const Manifest& m, std::string_view public_key);

// Whether `file` is the release `m` describes: its size and digest, the signature over them and the
// manifest's version, and the version in the file's own version resource. Errors of kind kRefused:
// "size %d, want %d", "sha512 differs from the manifest's", "manifest signature: …",
// "version resource: …", "the file's version is %q, the manifest's %q".
base::Status VerifyReleaseFile(std::string_view file, const Manifest& m, std::string_view public_key);

// What the updater requires of a download before it is written beside the program: VerifyReleaseFile,
// and a version newer than `running_version`. Errors of kind kRefused: "verify: <as above>",
// "verify: version %q is not newer than the running %q"; "verify: <version error>" when a version
// does not compare.
base::Status VerifyUpdate(std::string_view file, const Manifest& m, std::string_view public_key,
                          std::string_view running_version);

}  // namespace vantrel::update
