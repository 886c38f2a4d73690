// MappedFile over mmap (native builds).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "gui/mapped_file.h"

namespace vantrel::gui {

base::Result<MappedFile> MappedFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return base::Error::FromErrno("open", path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the cause of the fstat failure is kept first.
    const int err = errno;
    ::close(fd);
    return base::Error::FromErrno("map", path, err);
  }
  // mmap refuses a length of zero, so this case gets its own message instead of a bare system
  // code.
  if (st.st_size <= 0) {
    ::close(fd);
    return base::Error("map " + path + ": empty file");
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // Read before close can change it; the value means something only when mmap failed.
  const int err = errno;
  ::close(fd);  // the mapping keeps the file
  if (p == MAP_FAILED) {
    return base::Error::FromErrno("map", path, err);
  }
  return MappedFile(static_cast<const unsigned char*>(p), size);
}

// Leaves the object empty, so a second call, or the destructor of a moved-from object, unmaps
// nothing.
void MappedFile::Unmap() {
  if (data_ != nullptr) {
    ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vantrel::gui
