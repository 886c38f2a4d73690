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

// Reads a whole file. With `limit` set, reads at most limit + 1 bytes so the caller can tell a file
// that is too large without loading it all.
Result<std::string> ReadFile(const std::string& path, std::optional<std::size_t> limit = std::nullopt);
// Creates or truncates the file and writes `data`.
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
// exclusively; returns its path.
Result<std::string> CreateTemp(const std::string& dir, std::string_view pattern);

// Joins with the platform separator ('\\' on Windows, '/' elsewhere).
std::string JoinPath(std::string_view a, std::string_view b);
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);

// The running executable's full path.
Result<std::string> ExecutablePath();
// An environment variable as UTF-8; nullopt when unset.
std::optional<std::string> Getenv(const std::string& name);

}  // namespace vantrel::base
