// A file mapped read-only into memory. Only the pages that are touched are read, and they stay part of
// the system's file cache, shared with every other process that reads the file, instead of becoming
// private memory of ours. The fonts use it for their font files. Move-only; the owner may hand the
// bytes to any thread while the object lives.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "base/error.h"

namespace vantrel::gui {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  MappedFile& operator=(MappedFile&& o) noexcept {
    if (this != &o) {
      Unmap();
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }

  // Errors: "open PATH: ...", "map PATH: ..." (an empty file cannot be mapped: "map PATH: empty file").
  static base::Result<MappedFile> Open(const std::string& path);

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedFile(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  void Unmap();  // per platform

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vantrel::gui
