// The Win32 backend of the application object: the hidden top-level window (found by its class name by
// a second instance, told of theme changes and Explorer restarts, owner of the tray icons' callbacks)
// and the answers to its messages, the message loop, and the packaging version. The window, the
// single-instance lock and the tray icons are pieces of their own (window_host, instance_lock,
// tray_host); Win32App joins them.
#include "gui/win32/app_win32.h"

#include <shellapi.h>

#include <atomic>
#include <memory>
#include <vector>

#include "base/fs.h"
#include "base/utf.h"
#include "gui/app_internal.h"
#include "gui/single_instance.h"
#include "gui/win32/instance_lock.h"
#include "gui/win32/tray_host.h"
#include "gui/win32/window_host.h"

namespace vantrel::gui {
namespace win32 {
namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool ReadSystemDark() {
  DWORD value = 1;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS) {
    return false;
  }
  return value == 0;
}

// Memory that a system call allocated with LocalAlloc for the caller.
struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

class Win32App : public internal::NativeApp, private MessageHandler {
 public:
  explicit Win32App(internal::AppCore& core)
      : core_(core),
        wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")),
        window_(*this),
        trays_(window_) {}

  // Members go in reverse order: the tray icons (and the temporary one), the window, the lock, the
  // wake event.
  ~Win32App() override = default;

  base::Status Prepare() override {
    if (HWND h = window_.hwnd()) {
      if (GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId()) {
        return base::Error("the application window belongs to another thread");
      }
      return {};
    }
    std::string key;
    {
      std::lock_guard<std::mutex> lock(core_.mu);
      key = SingleInstanceKey(core_.name, core_.identifier);
    }
    return CreateHiddenWindow(key);
  }

  void Wake() override {
    SetEvent(wake_event_.Get());
    // The event serves the main loop; the message also reaches nested loops (menus, dialogs).
    HWND h = window_.hwnd();
    if (h && !wake_pending_.exchange(true)) {
      if (!PostMessageW(h, kWakeMessage, 0, 0)) {
        wake_pending_.store(false);
      }
    }
  }

  base::Status RunLoop() override {
    HANDLE wake = wake_event_.Get();
    for (;;) {
      const DWORD r = MsgWaitForMultipleObjectsEx(1, &wake, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (r == WAIT_OBJECT_0) {
        core_.DrainTasks();
      } else if (r == WAIT_FAILED) {
        return base::Error::FromWin32("wait for messages", "", GetLastError());
      }
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          return {};
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }

  void StopLoop() override { PostQuitMessage(0); }

  void Finish() override {
    trays_.RemoveTempIcon();
    window_.Destroy();
    lock_.Release();
  }

  bool AcquireLock(const std::string& key, const SecondInstance& me) override {
    switch (lock_.Acquire(key)) {
      case InstanceLock::Outcome::kHeld:
        if (!window_.hwnd()) (void)CreateHiddenWindow(key);
        return true;
      case InstanceLock::Outcome::kUnavailable:
        return true;  // the lock cannot be had at all: better to run than to vanish
      case InstanceLock::Outcome::kHeldElsewhere:
        break;
    }
    InstanceLock::HandOver(key, me);
    return false;
  }

  bool SystemDark() override { return ReadSystemDark(); }

  std::unique_ptr<internal::NativeTray> CreateTray(Tray& tray) override { return trays_.CreateTray(tray); }

  bool NotificationsSupported() override { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

  base::Status ShowWithoutTray(const Notification& n) override { return trays_.ShowWithoutTray(n); }

  std::string WorkingDir() override {
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n >= buf.size()) {
      buf.resize(n);
      n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    }
    buf.resize(n < buf.size() ? n : 0);
    return base::Narrow(buf);
  }

  std::vector<std::string> DefaultArgs() override {
    int n = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> argv(CommandLineToArgvW(GetCommandLineW(), &n));
    std::vector<std::string> args;
    if (argv) {
      for (int i = 1; i < n; ++i) args.push_back(base::Narrow(argv.get()[i]));
    }
    return args;
  }

  HWND hwnd() const { return window_.hwnd(); }

 private:
  // The hidden window's messages.
  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case kWakeMessage:
        wake_pending_.store(false);
        core_.DrainTasks();
        return 0;
      case kTrayMessage:
        trays_.OnTrayMessage(w, l);
        return 0;
      case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(l));
      case WM_SETTINGCHANGE:
        if (l != 0 && lstrcmpW(reinterpret_cast<LPCWSTR>(l), L"ImmersiveColorSet") == 0) {
          core_.SetSystemDark(ReadSystemDark());
        }
        break;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        if (w) {
          core_.BeginQuit();  // the session ends when this returns: quit listeners run now
        }
        return 0;
      case WM_CLOSE:
        // A request to close the application (taskkill without /F): quit in order. Only Finish
        // destroys the window.
        core_.BeginQuit();
        return 0;
      default:
        if (m == taskbar_created_ && taskbar_created_ != 0) {
          for (auto& t : core_.LiveTrays()) t->Readd();
          return 0;
        }
        break;
    }
    return DefWindowProcW(h, m, w, l);
  }

  base::Status CreateHiddenWindow(const std::string& key) {
    VT_TRY(window_.Create(WindowClassFor(key)));
    Wake();  // functions posted before the window existed
    return {};
  }

  LRESULT OnCopyData(const COPYDATASTRUCT* cds) {
    if (!lock_.held() || cds == nullptr || cds->dwData != kHandOverTag || cds->lpData == nullptr) {
      return FALSE;
    }
    auto si = DecodeHandOver(std::string_view(static_cast<const char*>(cds->lpData), cds->cbData));
    if (!si) {
      return FALSE;
    }
    core_.DeliverSecondInstance(std::move(*si));
    return TRUE;
  }

  internal::AppCore& core_;
  const base::win::UniqueKernelHandle wake_event_;
  std::atomic<bool> wake_pending_{false};
  const UINT taskbar_created_;
  InstanceLock lock_;
  WindowHost window_;
  TrayHost trays_;
};

}  // namespace

std::wstring WindowClassFor(const std::string& key) { return L"VantrelGuiApp:" + base::Wide(key); }

HWND HiddenWindow(Application& app) {
  auto* native = static_cast<Win32App*>(app.core().native.get());
  return native->hwnd();
}

}  // namespace win32

namespace internal {

std::unique_ptr<NativeApp> MakeNativeApp(AppCore& core) { return std::make_unique<win32::Win32App>(core); }

std::string NativePackagingVersion() {
  static const std::string version = [] {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH) return std::string();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return std::string();
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return std::string();
    // The string table named by the first translation, then the usual US English / Unicode one.
    std::vector<std::wstring> tables;
    struct Translation {
      WORD language;
      WORD codepage;
    }* tr = nullptr;
    UINT tr_len = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &tr_len) &&
        tr && tr_len >= sizeof(Translation)) {
      wchar_t buf[64];
      swprintf(buf, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", tr->language, tr->codepage);
      tables.emplace_back(buf);
    }
    tables.emplace_back(L"\\StringFileInfo\\040904b0\\ProductVersion");
    for (const auto& q : tables) {
      wchar_t* value = nullptr;
      UINT len = 0;
      if (VerQueryValueW(block.data(), q.c_str(), reinterpret_cast<void**>(&value), &len) && value &&
          len > 0) {
        std::wstring_view v(value, len);
        while (!v.empty() && v.back() == L'\0') v.remove_suffix(1);
        return base::Narrow(v);
      }
    }
    return std::string();
  }();
  return version;
}

std::string DefaultAppName() {
  auto exe = base::ExecutablePath();
  if (!exe.ok()) return "app";
  std::string name = base::BaseName(*exe);
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace internal
}  // namespace vantrel::gui
