// The updater's steps between the network and the program file: the download, held in memory; the bytes
// written beside the program, once they have passed VerifyUpdate (release.h), into a file that stays
// open, and that nobody else may change, until it is moved into place; and the swap of the program
// file. What is moved into place is read back through the very handle that moves it. Plain functions
// and a move-only file owner; the updater calls them on its background task, the start-up clean-up on
// the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "update/exclusive_file.h"
#include "update/fetcher.h"
#include "update/manifest.h"
#include "update/release.h"

namespace vantrel::update {

// The name the running program is moved to while its successor takes its place.
std::string ReplacedPath(const std::string& exe);

// Whether `name` (a file name without folder) is one of the staging files "Vantrel-update-*.tmp".
bool IsStagingName(std::string_view name);

// Fetches `m.url` into memory, refusing more than m.size bytes; `progress(done, total)` after every
// chunk; `stop` is looked at between chunks. Errors: "download: <fetch error>", "download: canceled"
// (kind base::kCanceled), and of kind kRefused "download: larger than the announced %d bytes",
// "download: truncated at %d of %d bytes".
base::Result<std::string> Download(Fetcher& f, const Manifest& m,
                                   const std::function<void(std::int64_t, std::int64_t)>& progress,
                                   const std::atomic<bool>& stop);

// Verified bytes in a new staging file beside the program, kept open through an ExclusiveFile until
// they are moved into place. Dropped before that, the file is removed.
class StagedFile {
 public:
  // Writes `data` into a new file "Vantrel-update-*.tmp" in `dir` and puts it on the disk. Errors:
  // "stage: ...".
  static base::Result<StagedFile> Write(const std::string& dir, std::string_view data);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  const std::string& path() const { return file_.path(); }
  // Gives the file the name `to` (which must not exist), then reads it back through its handle: if
  // it no longer holds the bytes that were written, it is removed again. Errors: "stage: ...", and of
  // kind kRefused "stage: the file changed after its check".
  base::Status MoveTo(const std::string& to);

 private:
  StagedFile(ExclusiveFile file, std::string sha512) : file_(std::move(file)), sha512_(std::move(sha512)) {}

  ExclusiveFile file_;
  std::string sha512_;  // of the bytes written
  bool moved_ = false;
};

// Puts `staged` in place of `exe`: the running file is renamed aside (ReplacedPath, replacing a
// leftover of an earlier update) and `staged` is moved to `exe`. When that move fails the old file is
// put back, so the program is never left without its executable. Errors: "replace: ...", keeping the
// kind of a refused move.
base::Status ReplaceExecutable(const std::string& exe, StagedFile& staged);

// Removes what earlier updates left beside `exe`: the renamed old program and staging files of a run
// that ended before it could move or remove them. Errors are ignored, as the old program may still be
// held by the predecessor for a moment.
void RemoveLeftovers(const std::string& exe);

}  // namespace vantrel::update
