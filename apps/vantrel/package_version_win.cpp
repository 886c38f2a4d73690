#include <windows.h>

#include <vector>

#include "base/utf.h"
#include "package_version.h"

namespace vantrel {

std::string PackagingVersion() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) {
    return {};
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) {
    return {};
  }
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) {
    return {};
  }
  wchar_t* value = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductVersion", reinterpret_cast<void**>(&value),
                      &len) ||
      value == nullptr || len == 0) {
    return {};
  }
  std::wstring_view v(value, len);
  while (!v.empty() && v.back() == L'\0') {
    v.remove_suffix(1);
  }
  return base::Narrow(v);
}

}  // namespace vantrel
