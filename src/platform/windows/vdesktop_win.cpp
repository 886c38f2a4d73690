// The shell's desktop manager through COM. Its interfaces are not declared by the system headers, so
// the manager and its desktops are reached by method slot (ComCall); the service provider and the
// object array are the documented interfaces. Every pointer is owned by a ComPtr on the pinned task's
// thread and released on every way out.
#include <windows.h>
// The COM headers need the types of windows.h.
#include <objectarray.h>
#include <servprov.h>

#include <iterator>
#include <string_view>

#include "base/utf.h"
#include "base/win/com_ptr.h"
#include "platform/vdesktop.h"
#include "platform/windows/com_win.h"

namespace vantrel::platform {
namespace {

using base::win::ComPtr;
using win::ComCall;

// Method slots; the same in both known layouts.
constexpr int kSlotGetID = 4;
constexpr int kSlotGetCurrentDesktop = 6;
constexpr int kSlotGetDesktops = 7;
constexpr int kSlotGetAdjacentDesktop = 8;
constexpr int kSlotSwitchDesktop = 9;

const GUID kIidServiceProvider = win::ToGUID(ComGUIDFromString("6D5140C1-7436-11CE-8034-00AA006009FA"));

class WinDesktop : public ShellDesktop {
 public:
  explicit WinDesktop(IUnknown* p) : p_(p) {}
  HResult GetID(ComGUID* id) override {
    GUID g{};
    const HResult hr = ComCall(p_.Get(), kSlotGetID, &g);
    *id = win::FromGUID(g);
    return hr;
  }
  IUnknown* get() const { return p_.Get(); }

 private:
  ComPtr<IUnknown> p_;
};

// Wraps an out object when one came back.
HResult Wrap(HResult hr, IUnknown* p, DesktopRef* out) {
  if (p != nullptr) {
    *out = std::make_unique<WinDesktop>(p);
  }
  return hr;
}

class WinDesktopArray : public DesktopArray {
 public:
  WinDesktopArray(IObjectArray* p, const GUID& desktop_iid) : p_(p), iid_(desktop_iid) {}
  HResult GetCount(std::uint32_t* count) override {
    UINT n = 0;
    const HRESULT hr = p_->GetCount(&n);
    *count = n;
    return static_cast<HResult>(hr);
  }
  HResult GetAt(std::uint32_t index, DesktopRef* out) override {
    IUnknown* d = nullptr;
    const HRESULT hr = p_->GetAt(index, iid_, reinterpret_cast<void**>(&d));
    return Wrap(static_cast<HResult>(hr), d, out);
  }

 private:
  ComPtr<IObjectArray> p_;
  GUID iid_;
};

class WinDesktopManager : public DesktopManager {
 public:
  WinDesktopManager(IUnknown* p, const GUID& desktop_iid) : p_(p), desktop_iid_(desktop_iid) {}
  HResult GetCurrentDesktop(DesktopRef* out) override {
    IUnknown* d = nullptr;
    const HResult hr = ComCall(p_.Get(), kSlotGetCurrentDesktop, &d);
    return Wrap(hr, d, out);
  }
  HResult GetDesktops(std::unique_ptr<DesktopArray>* out) override {
    IObjectArray* a = nullptr;
    const HResult hr = ComCall(p_.Get(), kSlotGetDesktops, &a);
    if (a != nullptr) {
      *out = std::make_unique<WinDesktopArray>(a, desktop_iid_);
    }
    return hr;
  }
  HResult GetAdjacentDesktop(ShellDesktop& from, int direction, DesktopRef* out) override {
    IUnknown* d = nullptr;
    const HResult hr = ComCall(p_.Get(), kSlotGetAdjacentDesktop, static_cast<WinDesktop&>(from).get(),
                               static_cast<UINT>(direction), &d);
    return Wrap(hr, d, out);
  }
  HResult SwitchDesktop(ShellDesktop& to) override {
    return ComCall(p_.Get(), kSlotSwitchDesktop, static_cast<WinDesktop&>(to).get());
  }

 private:
  ComPtr<IUnknown> p_;
  GUID desktop_iid_;
};

class WinShellServices : public ShellServices {
 public:
  HResult CreateShell() override {
    const HRESULT hr = CoCreateInstance(win::ToGUID(ImmersiveShellClsid()), nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, kIidServiceProvider,
                                        provider_.PutVoid());
    return static_cast<HResult>(hr);
  }
  HResult QueryManager(const DesktopLayout& layout, std::unique_ptr<DesktopManager>* out) override {
    if (!provider_) {
      return static_cast<HResult>(E_POINTER);
    }
    IUnknown* m = nullptr;
    const HRESULT hr = provider_->QueryService(win::ToGUID(DesktopManagerServiceId()),
                                               win::ToGUID(layout.manager_iid), reinterpret_cast<void**>(&m));
    if (m != nullptr) {
      *out = std::make_unique<WinDesktopManager>(m, win::ToGUID(layout.desktop_iid));
    }
    return static_cast<HResult>(hr);
  }
  void ReleaseShell() override { provider_.Reset(); }

 private:
  ComPtr<IServiceProvider> provider_;
};

class WinDesktopShell : public DesktopShell {
 public:
  base::Status InComScope(const std::function<base::Status(ShellServices&)>& fn) override {
    return RunPinnedCOMTask([&]() -> base::Status {
      WinShellServices services;
      return fn(services);
    });
  }
};

class WinForegroundProbe : public ForegroundProbe {
 public:
  ForegroundOwners Query() override {
    ForegroundOwners owners;
    if (HWND fg = GetForegroundWindow(); fg != nullptr) {
      DWORD pid = 0;
      GetWindowThreadProcessId(fg, &pid);
      owners.foreground_pid = pid;
      // Class names are at most 256 characters; a failed call leaves the class empty.
      wchar_t name[257] = {};
      const int n = GetClassNameW(fg, name, static_cast<int>(std::size(name)));
      owners.foreground_class =
          base::Narrow(std::wstring_view(name, n > 0 ? static_cast<std::size_t>(n) : 0));
    }
    if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr); tray != nullptr) {
      DWORD pid = 0;
      GetWindowThreadProcessId(tray, &pid);
      owners.shell_pid = pid;
    }
    return owners;
  }
};

}  // namespace

std::unique_ptr<DesktopShell> NewSystemDesktopShell() { return std::make_unique<WinDesktopShell>(); }

std::unique_ptr<ForegroundProbe> NewSystemForegroundProbe() { return std::make_unique<WinForegroundProbe>(); }

}  // namespace vantrel::platform
