// The brightness system on Windows: the displays from EnumDisplayMonitors, their physical monitors and
// the brightness feature through dxva2's monitor-configuration functions, and the desktop's gamma ramp
// through the screen DC. dxva2 and the gamma functions of gdi32 are bound by name at first use. Every
// physical-monitor handle is destroyed and every DC released on every way out.
#include <windows.h>
// The physical-monitor record needs the types of windows.h.
#include <physicalmonitorenumerationapi.h>

#include <cstring>
#include <vector>

#include "base/win/unique_handle.h"
#include "platform/brightness.h"

namespace vantrel::platform {
namespace {

template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

struct Dxva2 {
  using CountFn = BOOL(WINAPI*)(HMONITOR, DWORD*);
  using GetFn = BOOL(WINAPI*)(HMONITOR, DWORD, PHYSICAL_MONITOR*);
  using DestroyFn = BOOL(WINAPI*)(DWORD, PHYSICAL_MONITOR*);
  using GetBrightnessFn = BOOL(WINAPI*)(HANDLE, DWORD*, DWORD*, DWORD*);
  using SetBrightnessFn = BOOL(WINAPI*)(HANDLE, DWORD);

  CountFn count = nullptr;
  GetFn get = nullptr;
  DestroyFn destroy = nullptr;
  GetBrightnessFn get_brightness = nullptr;
  SetBrightnessFn set_brightness = nullptr;
};

const Dxva2& Dxva2Functions() {
  static const Dxva2 fns = [] {
    // Loaded once and kept for the life of the process.
    HMODULE m = LoadLibraryW(L"dxva2.dll");
    Dxva2 f;
    f.count = Bind<Dxva2::CountFn>(m, "GetNumberOfPhysicalMonitorsFromHMONITOR");
    f.get = Bind<Dxva2::GetFn>(m, "GetPhysicalMonitorsFromHMONITOR");
    f.destroy = Bind<Dxva2::DestroyFn>(m, "DestroyPhysicalMonitors");
    f.get_brightness = Bind<Dxva2::GetBrightnessFn>(m, "GetMonitorBrightness");
    f.set_brightness = Bind<Dxva2::SetBrightnessFn>(m, "SetMonitorBrightness");
    return f;
  }();
  return fns;
}

struct GammaFunctions {
  using RampFn = BOOL(WINAPI*)(HDC, void*);
  RampFn get = nullptr;
  RampFn set = nullptr;
};

const GammaFunctions& Gdi32Gamma() {
  static const GammaFunctions fns = [] {
    HMODULE m = LoadLibraryW(L"gdi32.dll");
    GammaFunctions f;
    f.get = Bind<GammaFunctions::RampFn>(m, "GetDeviceGammaRamp");
    f.set = Bind<GammaFunctions::RampFn>(m, "SetDeviceGammaRamp");
    return f;
  }();
  return fns;
}

// The system's reason for `code`; a missing function reads as "procedure not found".
base::Error SystemError(DWORD code) { return base::Error::FromWin32("", "", code); }

class Win32Monitor : public DdcMonitor {
 public:
  explicit Win32Monitor(HANDLE handle) : handle_(handle) {}
  bool GetBrightness(MonitorLevels* out) override {
    DWORD lo = 0, cur = 0, hi = 0;
    if (!Dxva2Functions().get_brightness(handle_, &lo, &cur, &hi)) {
      return false;
    }
    *out = {lo, cur, hi};
    return true;
  }
  bool SetBrightness(std::uint32_t value) override {
    return Dxva2Functions().set_brightness(handle_, value) != FALSE;
  }

 private:
  HANDLE handle_;
};

// The physical monitors of one display, destroyed together as the system hands them out.
class Win32PhysicalMonitors : public PhysicalMonitors {
 public:
  explicit Win32PhysicalMonitors(std::vector<PHYSICAL_MONITOR> records) : records_(std::move(records)) {
    monitors_.reserve(records_.size());
    for (const PHYSICAL_MONITOR& r : records_) {
      monitors_.emplace_back(r.hPhysicalMonitor);
    }
  }
  ~Win32PhysicalMonitors() override {
    Dxva2Functions().destroy(static_cast<DWORD>(records_.size()), records_.data());
  }
  Win32PhysicalMonitors(const Win32PhysicalMonitors&) = delete;
  Win32PhysicalMonitors& operator=(const Win32PhysicalMonitors&) = delete;

  std::size_t Count() const override { return monitors_.size(); }
  DdcMonitor& At(std::size_t i) override { return monitors_[i]; }

 private:
  std::vector<PHYSICAL_MONITOR> records_;
  std::vector<Win32Monitor> monitors_;
};

BOOL CALLBACK CollectDisplay(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  if (monitor != nullptr) {
    reinterpret_cast<std::vector<BrightnessSystem::DisplayId>*>(data)->push_back(
        reinterpret_cast<BrightnessSystem::DisplayId>(monitor));
  }
  return TRUE;
}

static_assert(sizeof(GammaRamp::values) == 3 * 256 * sizeof(WORD));

class Win32Brightness : public BrightnessSystem {
 public:
  base::Result<std::vector<DisplayId>> Displays() override {
    // The list travels through the callback's argument, so nothing is shared between calls.
    std::vector<DisplayId> out;
    if (!EnumDisplayMonitors(nullptr, nullptr, &CollectDisplay, reinterpret_cast<LPARAM>(&out))) {
      return SystemError(GetLastError());
    }
    return out;
  }

  std::optional<DisplayId> DisplayAt(std::int32_t x, std::int32_t y) override {
    const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr) {
      return std::nullopt;
    }
    return reinterpret_cast<DisplayId>(monitor);
  }

  Opened OpenMonitors(DisplayId display) override {
    const Dxva2& fns = Dxva2Functions();
    if (!fns.count || !fns.get || !fns.destroy || !fns.get_brightness || !fns.set_brightness) {
      return {nullptr, SystemError(ERROR_PROC_NOT_FOUND)};
    }
    const auto monitor = reinterpret_cast<HMONITOR>(display);
    DWORD count = 0;
    SetLastError(ERROR_SUCCESS);
    if (!fns.count(monitor, &count) || count == 0) {
      const DWORD code = GetLastError();
      // A successful count of 0 leaves no error code behind; say what happened instead of "success".
      return {nullptr, code != ERROR_SUCCESS ? SystemError(code) : base::Error("no physical monitor")};
    }
    std::vector<PHYSICAL_MONITOR> records(count);
    if (!fns.get(monitor, count, records.data())) {
      return {};  // nothing was opened, so nothing to destroy
    }
    return {std::make_unique<Win32PhysicalMonitors>(std::move(records)), std::nullopt};
  }

  base::Result<GammaRamp> ReadGammaRamp() override {
    const GammaFunctions& fns = Gdi32Gamma();
    base::win::WindowDC dc(nullptr);
    if (!dc) {
      return base::Error("get desktop dc failed");
    }
    GammaRamp ramp;
    if (!fns.get || !fns.get(dc.Get(), ramp.values.data())) {
      return base::Error::Wrap("get device gamma ramp",
                               SystemError(fns.get ? GetLastError() : ERROR_PROC_NOT_FOUND));
    }
    return ramp;
  }

  base::Status WriteGammaRamp(const GammaRamp& ramp) override {
    const GammaFunctions& fns = Gdi32Gamma();
    base::win::WindowDC dc(nullptr);
    if (!dc) {
      return base::Error("get desktop dc failed");
    }
    GammaRamp copy = ramp;  // the system's signature takes a non-const pointer
    if (!fns.set || !fns.set(dc.Get(), copy.values.data())) {
      return base::Error::Wrap("set device gamma ramp",
                               SystemError(fns.set ? GetLastError() : ERROR_PROC_NOT_FOUND));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<BrightnessSystem> NewSystemBrightness() { return std::make_unique<Win32Brightness>(); }

}  // namespace vantrel::platform
