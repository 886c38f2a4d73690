// The handle asks for delete access and shares reading only: while it is open, every other attempt to
// open the file for writing, to rename it or to delete it fails with a sharing violation. It is renamed
// and removed through the handle itself, which needs no further sharing.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "update/exclusive_file.h"

namespace vantrel::update {
namespace {

// The kernel's form of a full path, which a rename through a handle takes: "\??\C:\dir\file" or
// "\??\UNC\server\share\file".
base::Result<std::wstring> KernelPath(const std::string& path) {
  const std::wstring wide = base::Wide(path);
  // Called with no buffer, this returns the needed size including the terminating NUL; the second
  // call returns the length without it. For "C:\a\b.exe" that is 11, then 10, so the resize below
  // drops the NUL.
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) {
    return base::Error::FromWin32("rename", path, ::GetLastError());
  }
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  // A result of n or more means the path no longer fits, as when the current directory changed
  // between the calls.
  if (got == 0 || got >= n) {
    return base::Error::FromWin32("rename", path, ::GetLastError());
  }
  full.resize(got);
  if (full.rfind(L"\\\\?\\", 0) == 0) {
    return L"\\??\\" + full.substr(4);
  }
  if (full.rfind(L"\\\\", 0) == 0) {
    return L"\\??\\UNC\\" + full.substr(2);
  }
  return L"\\??\\" + full;
}

}  // namespace

base::Result<ExclusiveFile> ExclusiveFile::CreateNew(const std::string& path, bool* exists) {
  // CREATE_NEW fails when the name is taken, so an existing file is never opened or truncated.
  HANDLE h = ::CreateFileW(base::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // Written only on failure; after a success the caller's variable keeps its earlier value.
    if (exists != nullptr) {
      *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    }
    return base::Error::FromWin32("open", path, code);
  }
  ExclusiveFile f;
  f.h_ = h;
  f.path_ = path;
  return f;
}

// The source is left with INVALID_HANDLE_VALUE, so its destructor closes nothing.
ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
    path_ = std::move(other.path_);
  }
  return *this;
}

ExclusiveFile::~ExclusiveFile() { Close(); }

// Resets the handle as it closes it, so the destructor may follow Remove() without closing twice.
void ExclusiveFile::Close() {
  if (h_ != INVALID_HANDLE_VALUE) {
    ::CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE));
  }
}

base::Status ExclusiveFile::Write(std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB. Empty data succeeds
    // without a write.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(h_, data.data() + done, chunk, &written, nullptr)) {
      return base::Error::FromWin32("write", path_, ::GetLastError());
    }
    done += written;
  }
  return {};
}

base::Status ExclusiveFile::Sync() {
  if (!::FlushFileBuffers(h_)) {
    return base::Error::FromWin32("sync", path_, ::GetLastError());
  }
  return {};
}

base::Result<std::string> ExclusiveFile::ReadAll() {
  LARGE_INTEGER start{};
  // Reads share the file pointer with Write(), which leaves it after the last byte written;
  // without the rewind the result would lack those bytes.
  if (!::SetFilePointerEx(h_, start, nullptr, FILE_BEGIN)) {
    return base::Error::FromWin32("read", path_, ::GetLastError());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h_, buf, sizeof buf, &n, nullptr)) {
      return base::Error::FromWin32("read", path_, ::GetLastError());
    }
    if (n == 0) {
      return out;
    }
    out.append(buf, n);
  }
}

base::Status ExclusiveFile::MoveTo(const std::string& to) {
  VT_ASSIGN_OR_RETURN(const std::wstring target, KernelPath(to));
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  // The struct already holds one character of the name, which leaves room for a zero terminator
  // that FileNameLength doesn't count.
  std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, target.data(), name_bytes);
  if (!::SetFileInformationByHandle(h_, FileRenameInfo, info, static_cast<DWORD>(buf.size()))) {
    return base::Error::FromWin32("rename", path_ + " " + to, ::GetLastError());
  }
  // Updated only after success, so a failed move leaves the old name for later error messages.
  path_ = to;
  return {};
}

base::Status ExclusiveFile::Remove() {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  const BOOL ok = ::SetFileInformationByHandle(h_, FileDispositionInfo, &info, sizeof info);
  // Read before Close(), which could overwrite it. The handle is closed even on failure, so
  // Remove() cannot be retried on this object.
  const DWORD code = ::GetLastError();
  Close();
  if (!ok) {
    return base::Error::FromWin32("remove", path_, code);
  }
  return {};
}

}  // namespace vantrel::update
