// The Win32 side of the screen geometry: cursor, primary screen and monitor enumeration. The hit tests
// are portable (screen.cpp).
#include <windows.h>

#include <functional>

#include "platform/screen.h"

namespace vantrel::platform {
namespace {

using MonitorVisitor = std::function<bool(const MonitorRect&)>;

// One callback serves every enumeration; the work of each call travels in the user-data argument.
BOOL CALLBACK EnumMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  auto* visit = reinterpret_cast<MonitorVisitor*>(data);
  if (rect == nullptr || visit == nullptr) {
    return TRUE;
  }
  return (*visit)(MonitorRect{rect->left, rect->top, rect->right, rect->bottom}) ? TRUE : FALSE;
}

}  // namespace

CursorPoint CursorPos() {
  POINT p;
  if (!GetCursorPos(&p)) {
    return {};
  }
  return {static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y), true};
}

MonitorRect PrimaryMonitorRect() {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

base::Result<std::vector<MonitorRect>> MonitorRects() {
  std::vector<MonitorRect> rects;
  MonitorVisitor visit = [&rects](const MonitorRect& r) {
    rects.push_back(r);
    return true;
  };
  if (!EnumDisplayMonitors(nullptr, nullptr, &EnumMonitor, reinterpret_cast<LPARAM>(&visit))) {
    return base::Error::FromWin32("EnumDisplayMonitors", "", GetLastError());
  }
  if (rects.empty()) {
    return base::Error::FromWin32("EnumDisplayMonitors", "", ERROR_NO_MORE_ITEMS);
  }
  return rects;
}

}  // namespace vantrel::platform
