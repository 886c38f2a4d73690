// Files and folders by UTF-8 path, with errors in the "op path: reason" form. Windows paths go through
// the wide API so that any user name works. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::base {

struct FileInfo {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since the Unix epoch
  bool is_dir = false;
};

// A file open for writing through one handle. Every write, the flush to the disk and the close report
// their errors; destruction closes too but cannot report, so call Close to learn whether the content
// was accepted. Move-only; one thread at a time.
class File {
 public:
  // Opens `path` for writing, creating or truncating it.
  static Result<File> Create(const std::string& path);
  // Creates `path` only when no entry of that name exists; on failure `exists` (when given) tells
  // whether an existing entry was the reason.
  static Result<File> CreateNew(const std::string& path, bool* exists = nullptr);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  const std::string& path() const { return path_; }
  // Writes all of `data`. Error "write <path>: ...".
  Status Write(std::string_view data);
  // Puts what was written on the disk (FlushFileBuffers; fsync), so that a power cut after a later
  // rename finds the content. Error "sync <path>: ...".
  Status Sync();
  // Closes the handle; a later call does nothing. Error "close <path>: ..." (a write that the system
  // deferred may fail only here).
  Status Close();

 private:
  File() = default;
#ifdef _WIN32
  // The HANDLE, kept as void* so that this header does not pull in <windows.h>; -1 (the system's
  // INVALID_HANDLE_VALUE) when closed.
  void* h_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
  int fd_ = -1;
#endif
  std::string path_;
};

// Reads a whole file. With `limit` set, reads at most limit + 1 bytes so the caller can tell a file
// that is too large without loading it all.
Result<std::string> ReadFile(const std::string& path, std::optional<std::size_t> limit = std::nullopt);
// Creates or truncates the file, writes `data` and closes it, reporting a failed close.
Status WriteFile(const std::string& path, std::string_view data);
// Opens for appending (creating it), writes `data` in one call and closes.
Status AppendFile(const std::string& path, std::string_view data);
// Moves `from` to `to`, replacing an existing file at `to` (MoveFileEx with replace on Windows).
Status Rename(const std::string& from, const std::string& to);
Status RemoveFile(const std::string& path);
// Creates the folder and every missing parent.
Status MkdirAll(const std::string& path);
Result<FileInfo> Stat(const std::string& path);
bool Exists(const std::string& path);

// A uniquely named new file in `dir` from a pattern whose '*' is replaced ("config-*.tmp"), created
// exclusively and left open for writing.
Result<File> CreateTempFile(const std::string& dir, std::string_view pattern);
// The same, closed at once; returns its path.
Result<std::string> CreateTemp(const std::string& dir, std::string_view pattern);
// Makes the entries of folder `dir` (a rename into it, say) durable where the system needs that
// separately (fsync of the folder on POSIX; nothing on Windows, where MoveFileEx writes through).
Status SyncDir(const std::string& dir);

// Joins with the platform separator ('\\' on Windows, '/' elsewhere).
std::string JoinPath(std::string_view a, std::string_view b);
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);

// The running executable's full path.
Result<std::string> ExecutablePath();
// An environment variable as UTF-8; nullopt when unset.
std::optional<std::string> Getenv(const std::string& name);

}  // namespace vantrel::base
