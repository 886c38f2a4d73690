#include "base/fs.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel::base {

#ifdef _WIN32

namespace {

// Closes a Win32 file handle on every way out.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) {
      CloseHandle(h_);
    }
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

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
  FileHandle f(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(f.get(), buf, sizeof buf, &got, nullptr)) {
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

Status WriteFile(const std::string& path, std::string_view data) {
  FileHandle f(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  return WriteAll(f.get(), data, path);
}

Status AppendFile(const std::string& path, std::string_view data) {
  FileHandle f(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) {
    return Error::FromWin32("open", path, GetLastError());
  }
  return WriteAll(f.get(), data, path);
}

Status Rename(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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
  if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
      return {};
    }
    return Error::FromWin32("mkdir", path, code);
  }
  return {};
}

Result<std::string> CreateTemp(const std::string& dir, std::string_view pattern) {
  static std::atomic<unsigned> counter{0};
  std::mt19937 rng(static_cast<unsigned>(GetCurrentProcessId()) ^
                   static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   counter.fetch_add(1));
  const std::size_t star = pattern.rfind('*');
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::string rnd = std::to_string(rng());
    std::string name = star == std::string_view::npos
                           ? std::string(pattern) + rnd
                           : std::string(pattern.substr(0, star)) + rnd + std::string(pattern.substr(star + 1));
    const std::string path = JoinPath(dir, name);
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return path;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return Error::FromWin32("open", path, code);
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

// Closes a file descriptor on every way out.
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

Status WriteFile(const std::string& path, std::string_view data) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (f.get() < 0) {
    return Error::FromErrno("open", path, errno);
  }
  return WriteAll(f.get(), data, path);
}

Status AppendFile(const std::string& path, std::string_view data) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (f.get() < 0) {
    return Error::FromErrno("open", path, errno);
  }
  return WriteAll(f.get(), data, path);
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
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return Error::FromErrno("mkdir", path, errno);
  }
  return {};
}

Result<std::string> CreateTemp(const std::string& dir, std::string_view pattern) {
  static std::atomic<unsigned> counter{0};
  std::mt19937 rng(static_cast<unsigned>(::getpid()) ^
                   static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   counter.fetch_add(1));
  const std::size_t star = pattern.rfind('*');
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::string rnd = std::to_string(rng());
    std::string name = star == std::string_view::npos
                           ? std::string(pattern) + rnd
                           : std::string(pattern.substr(0, star)) + rnd + std::string(pattern.substr(star + 1));
    const std::string path = JoinPath(dir, name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      return Error::FromErrno("open", path, errno);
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
