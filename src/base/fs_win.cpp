// Windows side of the file functions: the wide API, so that any user name works in a path.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/fs.h"
#include "base/fs_internal.h"
#include "base/utf.h"
#include "base/win/unique_handle.h"

namespace vantrel::base {

namespace {

using FileHandle = win::UniqueHandle<win::FileHandleTraits>;

Status WriteAll(HANDLE h, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, data.data() + done, chunk, &written, nullptr)) {
      return Error::FromWin32("write", path, GetLastError());
    }
    done += written;
  }
  return {};
}

// A FILETIME counts steps of 100 ns from an epoch in 1601. The subtraction moves zero to the Unix
// epoch and the factor turns steps into nanoseconds: 116444736010000000 leaves 10000000 steps,
// which is 1000000000 ns or one second. Earlier times come out negative.
std::int64_t FileTimeToUnixNs(const FILETIME& ft) {
  const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, std::optional<std::size_t> limit) {
  // The share flags let the open succeed while another handle is writing the file, and let others
  // write, rename or delete it during the read.
  FileHandle f(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.Valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    // The leading :: picks the system call; without it the name would find this namespace's own
    // function.
    if (!::ReadFile(f.Get(), buf, sizeof buf, &got, nullptr)) {
      return Error::FromWin32("read", path, GetLastError());
    }
    if (got == 0) {
      break;
    }
    out.append(buf, got);
    // Checked after each piece, so at most one buffer is read past the limit: with a limit of 0,
    // any file with content returns one byte and an empty one returns none.
    if (limit && out.size() > *limit) {
      out.resize(*limit + 1);
      break;
    }
  }
  return out;
}

Result<File> File::Create(const std::string& path) {
  // Others may read the file while it is open here, but cannot open it for writing.
  FileHandle h(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  File f;
  f.path_ = path;
  f.h_ = h.Release();
  return f;
}

Result<File> File::CreateNew(const std::string& path, bool* exists) {
  // CREATE_NEW fails when the name is taken, with no gap between the check and the creation. Share
  // mode 0 keeps everyone else from opening the file until this handle is closed.
  FileHandle h(
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) {
    // The code is kept at once because both the test below and the message need it, and a later
    // system call could replace it.
    const DWORD code = GetLastError();
    if (exists != nullptr) {
      *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    }
    return Error::FromWin32("open", path, code);
  }
  File f;
  f.path_ = path;
  f.h_ = h.Release();
  return f;
}

File::File(File&& other) noexcept
    : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The inner exchange empties the source, the outer one puts its handle here, and the previous
    // handle goes to a local owner that closes it at the end of the block. An error from that
    // close is lost.
    FileHandle old(std::exchange(h_, std::exchange(other.h_, INVALID_HANDLE_VALUE)));
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { FileHandle closing(std::exchange(h_, INVALID_HANDLE_VALUE)); }

Status File::Write(std::string_view data) { return WriteAll(h_, data, path_); }

Status File::Sync() {
  if (!FlushFileBuffers(h_)) {
    return Error::FromWin32("sync", path_, GetLastError());
  }
  return {};
}

Status File::Close() {
  if (h_ == INVALID_HANDLE_VALUE) {
    return {};
  }
  // The member is reset before the result is known, so a failed close is not tried again by the
  // destructor.
  if (!CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE))) {
    return Error::FromWin32("close", path_, GetLastError());
  }
  return {};
}

Status SyncDir(const std::string&) { return {}; }

Status AppendFile(const std::string& path, std::string_view data) {
  // Append access without general write access makes the system put each write at the end of the
  // file. OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
  FileHandle f(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.Valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  VT_TRY(WriteAll(f.Get(), data, path));
  // Released first, so that the handle is closed once and its error can be returned.
  if (!CloseHandle(f.Release())) {
    return Error::FromWin32("close", path, GetLastError());
  }
  return {};
}

Status Rename(const std::string& from, const std::string& to) {
  // Write-through makes the call return only after the move has reached the disk, which is why
  // SyncDir has nothing to do here. Copying is not allowed for, so a move to another volume fails.
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Error::FromWin32("rename", from + " " + to, GetLastError());
  }
  return {};
}

Status RemoveFile(const std::string& path) {
  if (!DeleteFileW(Wide(path).c_str())) {
    return Error::FromWin32("remove", path, GetLastError());
  }
  return {};
}

Result<FileInfo> Stat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return Error::FromWin32("stat", path, GetLastError());
  }
  FileInfo info;
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  info.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.mtime_ns = FileTimeToUnixNs(data.ftLastWriteTime);
  info.is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return info;
}

namespace fs_internal {

Status MakeOneDir(const std::string& path) {
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
      return {};
    }
    return Error::FromWin32("mkdir", path, code);
  }
  return {};
}

unsigned ProcessId() { return static_cast<unsigned>(GetCurrentProcessId()); }

// Windows accepts both characters in a path, so both must split one, although only the backslash
// is written.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Separator() { return '\\'; }

// "C:" alone means the current folder of drive C, not its root.
bool IsDriveOnly(std::string_view dir) { return dir.size() == 2 && dir[1] == ':'; }

}  // namespace fs_internal

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      return Error::FromWin32("executable path", "", GetLastError());
    }
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // then 520) and the call is repeated. A smaller result is the length without the terminator.
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> Getenv(const std::string& name) {
  const std::wstring wname = Wide(name);
  // With no buffer the call returns the size needed including the terminator, so a variable that
  // is set but empty gives 1 and stays distinct from an unset one. For "abc" this is 4, and the
  // second call returns 3, the length kept.
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    return std::nullopt;
  }
  std::wstring buf(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(got);
  return Narrow(buf);
}

}  // namespace vantrel::base
