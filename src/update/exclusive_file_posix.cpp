/*
 * Holds one POSIX descriptor from creation to close and writes, syncs and reads back through it,
 * while moving and removing go by the name in path_. A descriptor of -1 means nothing is owned,
 * which is the state a failed creation or a move leaves for the destructor. path_ follows a
 * successful move, so later errors and a later removal use the new name.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "update/exclusive_file.h"

namespace vantrel::update {

base::Result<ExclusiveFile> ExclusiveFile::CreateNew(const std::string& path, bool* exists) {
  ExclusiveFile f;
  f.path_ = path;
  // O_EXCL makes an existing name fail with EEXIST instead of opening it; `exists` is written only
  // on failure.
  f.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (f.fd_ < 0) {
    const int err = errno;
    if (exists != nullptr) {
      *exists = err == EEXIST;
    }
    return base::Error::FromErrno("open", path, err);
  }
  return f;
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

ExclusiveFile::~ExclusiveFile() { Close(); }

void ExclusiveFile::Close() {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
  }
}

base::Status ExclusiveFile::Write(std::string_view data) {
  // A write may take only part: of 10 bytes with 4 taken, the next call starts at offset 4.
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return base::Error::FromErrno("write", path_, errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

base::Status ExclusiveFile::Sync() {
  if (::fsync(fd_) != 0) {
    return base::Error::FromErrno("sync", path_, errno);
  }
  return {};
}

base::Result<std::string> ExclusiveFile::ReadAll() {
  std::string out;
  char buf[65536];
  // pread leaves the file offset alone, so a later Write still appends.
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return base::Error::FromErrno("read", path_, errno);
    }
    if (n == 0) {
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

base::Status ExclusiveFile::MoveTo(const std::string& to) {
  // link() refuses an existing name, as the Windows rename through the handle does; the old name then
  // goes.
  if (::link(path_.c_str(), to.c_str()) != 0) {
    return base::Error::FromErrno("rename", path_, errno);
  }
  (void)::unlink(path_.c_str());
  path_ = to;
  return {};
}

base::Status ExclusiveFile::Remove() {
  const int rc = ::unlink(path_.c_str());
  // Saved before Close, whose close() may overwrite errno.
  const int err = errno;
  Close();
  if (rc != 0) {
    return base::Error::FromErrno("remove", path_, err);
  }
  return {};
}

}  // namespace vantrel::update
