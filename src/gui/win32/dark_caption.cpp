#include "gui/win32/dark_caption.h"

#include <initializer_list>

namespace vantrel::gui::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE: 20 from Windows 10 20H1 on, 19 on 1809 to 1909. MinGW's headers do
// not all name it, and dwmapi.dll is loaded on first use instead of linked, so that a system without
// it still starts.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

SetAttributeFn SetAttribute() {
  // Loaded once and kept for the life of the process, as the system's own users of it do.
  static const SetAttributeFn fn = [] {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dwm == nullptr ? nullptr
                          : reinterpret_cast<SetAttributeFn>(
                                reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  }();
  return fn;
}

}  // namespace

bool SetDarkCaption(HWND hwnd, bool dark) {
  const SetAttributeFn set = SetAttribute();
  if (set == nullptr || hwnd == nullptr) {
    return false;
  }
  const BOOL value = dark ? TRUE : FALSE;
  for (const DWORD attribute : {kDarkModeAttribute, kDarkModeAttributeBefore20H1}) {
    if (SUCCEEDED(set(hwnd, attribute, &value, sizeof value))) {
      return true;
    }
  }
  return false;
}

}  // namespace vantrel::gui::win32
