// POSIX side of the file functions (native builds).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/fs.h"
#include "base/fs_internal.h"
#include "base/posix/unique_fd.h"

namespace vantrel::base {

namespace {

using posix::UniqueFd;

// Loops because write may take only part of the data: with 10 bytes and a first result of 4, the
// next call starts at byte 4 and asks for the other 6. Empty data makes no system call and
// succeeds.
Status WriteAll(int fd, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // A signal arrived before anything was written, so the same range is tried again.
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
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f.Valid()) {
    return Error::FromErrno("open", path, errno);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.Get(), buf, sizeof buf);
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
    // Trims what the last read of up to 64 KiB brought in: with a limit of 10, a 25-byte file
    // comes back as 11 bytes, while one of exactly 10 comes back whole. The sum cannot overflow,
    // as the limit is below the current size here.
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
  // O_EXCL makes the check for the name and the creation one step, so of two processes asking for
  // the same name only one succeeds. Mode 0600 keeps the file to its owner, unlike the 0666 of
  // Create, which the umask narrows.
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

// Leaves -1 in the source, so that its destructor does not close the descriptor now held here.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the very descriptor it is meant to keep.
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
  // Lets the destructor run after an explicit Close, or on a moved-from object, without closing
  // twice.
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
  // A read-only descriptor is enough for fsync on a folder; O_DIRECTORY makes the open fail when
  // the path names anything else.
  UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.Valid()) {
    return Error::FromErrno("open", dir, errno);
  }
  if (::fsync(d.Get()) != 0) {
    return Error::FromErrno("sync", dir, errno);
  }
  return {};
}

Status AppendFile(const std::string& path, std::string_view data) {
  UniqueFd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (!f.Valid()) {
    return Error::FromErrno("open", path, errno);
  }
  VT_TRY(WriteAll(f.Get(), data, path));
  // Release gives up ownership first, so the destructor of f does not close the same number again.
  // Closing by hand is what lets the error be reported.
  if (::close(f.Release()) != 0) {
    return Error::FromErrno("close", path, errno);
  }
  return {};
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
  // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
  info.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  info.is_dir = S_ISDIR(st.st_mode);
  return info;
}

namespace fs_internal {

Status MakeOneDir(const std::string& path) {
  // Taking EEXIST as success spares a separate check beforehand, so it does no harm when another
  // process makes the folder first.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return Error::FromErrno("mkdir", path, errno);
  }
  return {};
}

unsigned ProcessId() { return static_cast<unsigned>(::getpid()); }

bool IsSeparator(char c) { return c == '/'; }

char Separator() { return '/'; }

bool IsDriveOnly(std::string_view) { return false; }

}  // namespace fs_internal

Result<std::string> ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) {
    return Error::FromErrno("readlink", "/proc/self/exe", errno);
  }
  // readlink returns the length and writes no terminator, so the unused zeros are cut off here.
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

}  // namespace vantrel::base
