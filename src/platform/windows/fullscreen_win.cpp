// The Win32 side of the fullscreen detection: the facts about the foreground window. The decision is
// portable (fullscreen.cpp).
#include <windows.h>

#include "base/utf.h"
#include "platform/fullscreen.h"

namespace vantrel::platform {

std::optional<ForegroundWindowInfo> ForegroundWindow() {
  HWND w = GetForegroundWindow();
  if (w == nullptr) {
    return std::nullopt;
  }
  ForegroundWindowInfo info;
  wchar_t name[64];
  const int n = GetClassNameW(w, name, 64);
  if (n > 0) {
    info.class_name = base::Narrow(std::wstring_view(name, static_cast<std::size_t>(n)));
  }
  info.zoomed = IsZoomed(w) != FALSE;
  RECT r;
  if (GetWindowRect(w, &r)) {
    info.rect = MonitorRect{r.left, r.top, r.right, r.bottom};
  }
  return info;
}

}  // namespace vantrel::platform
