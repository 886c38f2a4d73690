#include "base/fs.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::base {

namespace {

constexpr int kTempAttempts = 10000;

// Names for temporary files: the pattern with its last '*' (or its end) replaced by a random number.
class TempNames {
 public:
  TempNames(std::string_view pattern, unsigned pid)
      : pattern_(pattern),
        rng_(pid ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             counter_.fetch_add(1)) {}
  std::string Next() {
    const std::string rnd = std::to_string(rng_());
    const std::size_t star = pattern_.rfind('*');
    if (star == std::string_view::npos) {
      return std::string(pattern_) + rnd;
    }
    return std::string(pattern_.substr(0, star)) + rnd + std::string(pattern_.substr(star + 1));
  }

 private:
  static inline std::atomic<unsigned> counter_{0};
  std::string_view pattern_;
  std::mt19937 rng_;
};

}  // namespace

#ifdef _WIN32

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

std::int64_t FileTimeToUnixNs(const FILETIME& ft) {
  const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, std::optional<std::size_t> limit) {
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
    if (!::ReadFile(f.Get(), buf, sizeof buf, &got, nullptr)) {
      return Error::FromWin32("read", path, GetLastError());
    }
    if (got == 0) {
      break;
    }
    out.append(buf, got);
    if (limit && out.size() > *limit) {
      out.resize(*limit + 1);
      break;
    }
  }
  return out;
}

Result<File> File::Create(const std::string& path) {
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
  FileHandle h(
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) {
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
  if (!CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE))) {
    return Error::FromWin32("close", path_, GetLastError());
  }
  return {};
}

Status SyncDir(const std::string&) { return {}; }

Status AppendFile(const std::string& path, std::string_view data) {
  FileHandle f(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.Valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  VT_TRY(WriteAll(f.Get(), data, path));
  if (!CloseHandle(f.Release())) {
    return Error::FromWin32("close", path, GetLastError());
  }
  return {};
}

Status Rename(const std::string& from, const std::string& to) {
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
  info.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.mtime_ns = FileTimeToUnixNs(data.ftLastWriteTime);
  info.is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return info;
}

namespace {

// One folder whose parent exists; one that exists already is fine.
Status makeDir(const std::string& path) {
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
      return {};
    }
    return Error::FromWin32("mkdir", path, code);
  }
  return {};
}

}  // namespace

Result<File> CreateTempFile(const std::string& dir, std::string_view pattern) {
  TempNames names(pattern, static_cast<unsigned>(GetCurrentProcessId()));
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    bool exists = false;
    auto f = File::CreateNew(JoinPath(dir, names.Next()), &exists);
    if (f.ok() || !exists) {
      return f;
    }
  }
  return Error("createtemp " + JoinPath(dir, pattern) + ": too many attempts");
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      return Error::FromWin32("executable path", "", GetLastError());
    }
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> Getenv(const std::string& name) {
  const std::wstring wname = Wide(name);
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    return std::nullopt;
  }
  std::wstring buf(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(got);
  return Narrow(buf);
}

#else  // POSIX

namespace {

// Closes a file descriptor on every way out of a read.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Status WriteAll(int fd, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error::FromErrno("write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, std::optional<std::size_t> limit) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.get() < 0) {
    return Error::FromErrno("open", path, errno);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Error::FromErrno("read", path, errno);
    }
    if (n == 0) {
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
    if (limit && out.size() > *limit) {
      out.resize(*limit + 1);
      break;
    }
  }
  return out;
}

Result<File> File::Create(const std::string& path) {
  File f;
  f.path_ = path;
  f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (f.fd_ < 0) {
    return Error::FromErrno("open", path, errno);
  }
  return f;
}

Result<File> File::CreateNew(const std::string& path, bool* exists) {
  File f;
  f.path_ = path;
  f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (f.fd_ < 0) {
    const int err = errno;
    if (exists != nullptr) {
      *exists = err == EEXIST;
    }
    return Error::FromErrno("open", path, err);
  }
  return f;
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { (void)Close(); }

Status File::Write(std::string_view data) { return WriteAll(fd_, data, path_); }

Status File::Sync() {
  if (::fsync(fd_) != 0) {
    return Error::FromErrno("sync", path_, errno);
  }
  return {};
}

Status File::Close() {
  if (fd_ < 0) {
    return {};
  }
  // The descriptor is gone whatever close reports (retrying could close another thread's new one).
  if (::close(std::exchange(fd_, -1)) != 0) {
    return Error::FromErrno("close", path_, errno);
  }
  return {};
}

Status SyncDir(const std::string& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() < 0) {
    return Error::FromErrno("open", dir, errno);
  }
  if (::fsync(d.get()) != 0) {
    return Error::FromErrno("sync", dir, errno);
  }
  return {};
}

Status AppendFile(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Error::FromErrno("open", path, errno);
  }
  Status written = WriteAll(fd, data, path);
  if (::close(fd) != 0 && written.ok()) {
    return Error::FromErrno("close", path, errno);
  }
  return written;
}

Status Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Error::FromErrno("rename", from + " " + to, errno);
  }
  return {};
}

Status RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    return Error::FromErrno("remove", path, errno);
  }
  return {};
}

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return Error::FromErrno("stat", path, errno);
  }
  FileInfo info;
  info.size = st.st_size;
  info.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  info.is_dir = S_ISDIR(st.st_mode);
  return info;
}

namespace {

// One folder whose parent exists; one that exists already is fine.
Status makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return Error::FromErrno("mkdir", path, errno);
  }
  return {};
}

}  // namespace

Result<File> CreateTempFile(const std::string& dir, std::string_view pattern) {
  TempNames names(pattern, static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    bool exists = false;
    auto f = File::CreateNew(JoinPath(dir, names.Next()), &exists);
    if (f.ok() || !exists) {
      return f;
    }
  }
  return Error("createtemp " + JoinPath(dir, pattern) + ": too many attempts");
}

Result<std::string> ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) {
    return Error::FromErrno("readlink", "/proc/self/exe", errno);
  }
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::optional<std::string> Getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) {
    return std::nullopt;
  }
  return std::string(v);
}

#endif

Status MkdirAll(const std::string& path) {
  if (auto st = Stat(path); st.ok()) {
    if (st->is_dir) {
      return {};
    }
    return Error("mkdir " + path + ": not a directory");
  }
  const std::string parent = DirName(path);
  if (!parent.empty() && parent != path) {
    VT_TRY(MkdirAll(parent));
  }
  return makeDir(path);
}

Status WriteFile(const std::string& path, std::string_view data) {
  VT_ASSIGN_OR_RETURN(File f, File::Create(path));
  VT_TRY(f.Write(data));
  return f.Close();
}

Result<std::string> CreateTemp(const std::string& dir, std::string_view pattern) {
  VT_ASSIGN_OR_RETURN(File f, CreateTempFile(dir, pattern));
  VT_TRY(f.Close());
  return f.path();
}

bool Exists(const std::string& path) { return Stat(path).ok(); }

namespace {
#ifdef _WIN32
constexpr char kSep = '\\';
bool IsSep(char c) { return c == '\\' || c == '/'; }
#else
constexpr char kSep = '/';
bool IsSep(char c) { return c == '/'; }
#endif
}  // namespace

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) {
    return std::string(b);
  }
  std::string out(a);
  if (!IsSep(out.back())) {
    out += kSep;
  }
  out += b;
  return out;
}

std::string DirName(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && IsSep(path[end - 1])) {
    --end;
  }
  std::size_t k = end;
  while (k > 0 && !IsSep(path[k - 1])) {
    --k;
  }
  if (k == 0) {
    return ".";
  }
  while (k > 1 && IsSep(path[k - 1])) {
    --k;
  }
  std::string dir(path.substr(0, k));
#ifdef _WIN32
  if (dir.size() == 2 && dir[1] == ':') {
    dir += kSep;  // "C:" alone means the current folder of drive C
  }
#endif
  return dir;
}

std::string BaseName(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && IsSep(path[end - 1])) {
    --end;
  }
  std::size_t k = end;
  while (k > 0 && !IsSep(path[k - 1])) {
    --k;
  }
  return std::string(path.substr(k, end - k));
}

}  // namespace vantrel::base
