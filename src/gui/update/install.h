// The updater's steps on the disk: the download kept in a temporary file beside the program, its check
// against the manifest and the release key, and the swap of the program file. Nothing here runs or
// replaces anything that has not passed VerifyDownload. Plain functions; the updater calls them on its
// background task.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "gui/update/fetcher.h"
#include "gui/update/manifest.h"

namespace vantrel::gui::update {

// A download that must not be installed: shorter or longer than the manifest says, or not signed by
// the release key.
inline constexpr base::ErrorKind kRefused{"update refused"};

// The name the running program is moved to while its successor takes its place.
std::string ReplacedPath(const std::string& exe);

// Streams `m.url` into a new temporary file "Vantrel-update-*.tmp" in `dir`, refusing more than m.size
// bytes; `progress(done, total)` after every chunk; `stop` is looked at between chunks. Returns the
// file's path. On every error the file is gone. Errors: "download: <fetch error>", "download: write
// ...", "download: canceled" (kind base::kCanceled), and of kind kRefused "download: larger than the
// announced %d bytes", "download: truncated at %d of %d bytes".
base::Result<std::string> DownloadToTemp(Fetcher& f, const Manifest& m, const std::string& dir,
                                         const std::function<void(std::int64_t, std::int64_t)>& progress,
                                         const std::atomic<bool>& stop);

// Reads the file back and checks its size and its signature under `public_key` (Base64). Errors of kind
// kRefused: "verify: size %d, want %d", "verify: <signature error>"; "verify: read ..." otherwise.
base::Status VerifyDownload(const std::string& path, const Manifest& m, std::string_view public_key);

// Puts the verified file `staged` in place of `exe`: the running file is renamed aside (ReplacedPath,
// replacing a leftover of an earlier update) and `staged` is moved to `exe`. When that move fails the
// old file is put back, so the program is never left without its executable. Errors: "replace: ...".
base::Status ReplaceExecutable(const std::string& exe, const std::string& staged);

// Removes what an earlier update left beside `exe` (the renamed old program); errors are ignored, as the
// file may still be held by the predecessor for a moment.
void RemoveReplaced(const std::string& exe);

}  // namespace vantrel::gui::update
