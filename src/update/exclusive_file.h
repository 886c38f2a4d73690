// A new file held open through one handle from its creation to its move into place, so that what was
// written and read back through the handle is what lands at the new name. On Windows nobody else may
// write, rename or delete it while the handle is open (it shares reading only) and it is renamed
// through the handle; on POSIX systems, which have no such sharing rules, it is created owner-only and
// renamed by name (native builds never install updates). Owned by its creator; one thread at a time.
// The Win32 adapter is win32/exclusive_file_win32.cpp, the POSIX one exclusive_file_posix.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::update {

class ExclusiveFile {
 public:
  // Creates `path`, which must not exist. On failure `exists` (when given) tells whether an existing
  // entry was the reason. Error "open <path>: ...".
  static base::Result<ExclusiveFile> CreateNew(const std::string& path, bool* exists = nullptr);

  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;
  // Closes the handle; the file stays.
  ~ExclusiveFile();

  // The file's name: the one it was created with, after MoveTo the new one.
  const std::string& path() const { return path_; }
  // Appends all of `data`. Error "write <path>: ...".
  base::Status Write(std::string_view data);
  // Puts what was written on the disk. Error "sync <path>: ...".
  base::Status Sync();
  // The whole content, read through the handle from its start. Error "read <path>: ...".
  base::Result<std::string> ReadAll();
  // Gives the file the name `to`, which must not exist. Error "rename <path>: ...".
  base::Status MoveTo(const std::string& to);
  // Removes the file and closes the handle. Error "remove <path>: ...".
  base::Status Remove();

 private:
  ExclusiveFile() = default;
  void Close();

#ifdef _WIN32
  // The HANDLE, kept as void* so that this header does not pull in <windows.h>.
  void* h_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
  int fd_ = -1;
#endif
  std::string path_;
};

}  // namespace vantrel::update
