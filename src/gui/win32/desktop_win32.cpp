// Displays and the pointer from the system: EnumDisplayMonitors, GetMonitorInfoW, the monitor's
// effective DPI (shcore's GetDpiForMonitor, bound at first use) and GetCursorPos.
#include <windows.h>

#include <functional>
#include <string>

#include "gui/app_internal.h"

namespace vantrel::gui::internal {
namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// Looks the function up once and remembers the result, including a null when the library or the
// function is missing. The library stays loaded, since the pointer is used until the process ends.
GetDpiForMonitorFn DpiFunction() {
  static const GetDpiForMonitorFn fn = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return fn;
}

// 96 DPI is scale 1, so 144 gives 1.5. Without the function, or when it fails, the scale is 1.
float ScaleOf(HMONITOR m) {
  UINT x = 96, y = 96;
  if (auto fn = DpiFunction(); fn && SUCCEEDED(fn(m, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0) {
    return static_cast<float>(x) / 96.f;
  }
  return 1.f;
}

// Called once per monitor, with the result vector in `data`. A monitor whose details cannot be
// read is left out, and TRUE keeps the enumeration going.
BOOL CALLBACK OnMonitor(HMONITOR m, HDC, LPRECT, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<Display>*>(data);
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof(mi);
  if (GetMonitorInfoW(m, &mi)) {
    const RECT& b = mi.rcMonitor;
    const RECT& w = mi.rcWork;
    // The identifier is a hash of the device name; the mask clears the top bit so that it is never
    // negative.
    const auto id = static_cast<std::int64_t>(std::hash<std::wstring>{}(mi.szDevice) & 0x7FFFFFFFFFFFFFFF);
    out->push_back(MakeDisplay(id, {b.left, b.top, b.right, b.bottom}, {w.left, w.top, w.right, w.bottom},
                               ScaleOf(m), (mi.dwFlags & MONITORINFOF_PRIMARY) != 0));
  }
  return TRUE;
}

}  // namespace

// The callback runs before EnumDisplayMonitors returns, so passing the address of a local is fine.
std::vector<Display> NativeDisplays() {
  std::vector<Display> out;
  EnumDisplayMonitors(nullptr, nullptr, &OnMonitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

// Screen coordinates, which can be negative on a monitor left of or above the primary one.
std::optional<PixelPoint> NativePointer() {
  POINT p{};
  if (!GetCursorPos(&p)) {
    return std::nullopt;
  }
  return PixelPoint{p.x, p.y};
}

}  // namespace vantrel::gui::internal
