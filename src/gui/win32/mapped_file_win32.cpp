// MappedFile over CreateFileMapping and MapViewOfFile. The file and mapping handles are closed once the
// view exists (the view keeps the mapping alive); the view is unmapped with the object.
#include <windows.h>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "gui/mapped_file.h"

namespace vantrel::gui {

base::Result<MappedFile> MappedFile::Open(const std::string& path) {
  base::win::UniqueFileHandle file(::CreateFileW(base::Wide(path).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return base::Error::FromWin32("open", path, ::GetLastError());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) return base::Error::FromWin32("map", path, ::GetLastError());
  if (size.QuadPart <= 0) return base::Error("map " + path + ": empty file");
  base::win::UniqueKernelHandle mapping(
      ::CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return base::Error::FromWin32("map", path, ::GetLastError());
  const void* view = ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) return base::Error::FromWin32("map", path, ::GetLastError());
  return MappedFile(static_cast<const unsigned char*>(view), static_cast<std::size_t>(size.QuadPart));
}

void MappedFile::Unmap() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vantrel::gui
