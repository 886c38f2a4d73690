// The Win32 backend of the application object: a hidden top-level window (found by its class name by a
// second instance, told of theme changes and Explorer restarts, owner of the tray icons' callbacks),
// the message loop, the single-instance mutex and the packaging version.
#include "gui/win32/app_win32.h"

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/timer.h"
#include "base/utf.h"
#include "gui/app_internal.h"

namespace vantrel::gui {
namespace win32 {
namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr UINT kTempTrayId = 0xFFFF;
constexpr auto kTempTrayLife = std::chrono::seconds(15);
constexpr auto kHandOverPatience = std::chrono::seconds(10);

bool ReadSystemDark() {
  DWORD value = 1;
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS) {
    return false;
  }
  return value == 0;
}

HICON DefaultAppIcon() {
  if (HICON h = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) {
    return h;
  }
  return LoadIconW(nullptr, IDI_APPLICATION);
}

class Win32App;

// The icon that carries a notification when the application has no tray icon; removed a while later.
struct TempIcon {
  std::mutex mu;
  HWND hwnd = nullptr;
  bool added = false;
  unsigned generation = 0;

  void RemoveLocked() {
    if (added) {
      NOTIFYICONDATAW nid{};
      nid.cbSize = sizeof(nid);
      nid.hWnd = hwnd;
      nid.uID = kTempTrayId;
      Shell_NotifyIconW(NIM_DELETE, &nid);
      added = false;
    }
  }
};

class Win32Tray : public internal::NativeTray {
 public:
  Win32Tray(Win32App& app, Tray& tray, UINT uid);
  ~Win32Tray() override;
  base::Status Add() override;
  base::Status Update() override;
  void Remove() override;
  base::Status ShowBalloon(const Notification& n) override;

  Tray& tray() { return tray_; }
  bool v4() const { return version4_.load(); }

 private:
  NOTIFYICONDATAW Data(UINT flags) const;
  Win32App& app_;
  Tray& tray_;
  const UINT uid_;
  std::atomic<bool> version4_{false};
};

class Win32App : public internal::NativeApp {
 public:
  explicit Win32App(internal::AppCore& core)
      : core_(core),
        wake_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")),
        temp_(std::make_shared<TempIcon>()) {}

  ~Win32App() override {
    {
      std::lock_guard<std::mutex> lock(temp_->mu);
      temp_->RemoveLocked();
    }
    if (HWND h = hwnd_.exchange(nullptr)) {
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(h);
      } else {
        PostMessageW(h, WM_CLOSE, 0, 0);
      }
    }
    if (mutex_) CloseHandle(mutex_);
    if (wake_event_) CloseHandle(wake_event_);
  }

  base::Status Prepare() override {
    if (HWND h = hwnd_.load()) {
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
    SetEvent(wake_event_);
    // The event serves the main loop; the message also reaches nested loops (menus, dialogs).
    HWND h = hwnd_.load();
    if (h && !wake_pending_.exchange(true)) {
      if (!PostMessageW(h, kWakeMessage, 0, 0)) {
        wake_pending_.store(false);
      }
    }
  }

  base::Status RunLoop() override {
    for (;;) {
      const DWORD r =
          MsgWaitForMultipleObjectsEx(1, &wake_event_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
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
    {
      std::lock_guard<std::mutex> lock(temp_->mu);
      temp_->RemoveLocked();
      temp_->hwnd = nullptr;
    }
    if (HWND h = hwnd_.exchange(nullptr)) {
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      DestroyWindow(h);
    }
    lock_held_.store(false);
    if (mutex_) {
      CloseHandle(mutex_);
      mutex_ = nullptr;
    }
  }

  bool AcquireLock(const std::string& key, const SecondInstance& me) override {
    const std::wstring name = L"Local\\VantrelGui." + base::Wide(key);
    HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD err = GetLastError();
    if (m && err != ERROR_ALREADY_EXISTS) {
      mutex_ = m;
      lock_held_.store(true);
      if (!hwnd_.load()) {
        (void)CreateHiddenWindow(key);
      }
      return true;
    }
    if (m) {
      CloseHandle(m);
    } else if (err != ERROR_ACCESS_DENIED) {
      return true;  // the lock cannot be had at all: better to run than to vanish
    }
    HandOver(key, me);
    return false;
  }

  bool SystemDark() override { return ReadSystemDark(); }

  std::unique_ptr<internal::NativeTray> CreateTray(Tray& tray) override {
    return std::make_unique<Win32Tray>(*this, tray, next_tray_id_.fetch_add(1));
  }

  bool NotificationsSupported() override { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

  base::Status ShowWithoutTray(const Notification& n) override {
    HWND h = hwnd_.load();
    if (!h) {
      return base::Error("the application has no window yet");
    }
    std::lock_guard<std::mutex> lock(temp_->mu);
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = h;
    nid.uID = kTempTrayId;
    if (!temp_->added) {
      nid.uFlags = NIF_MESSAGE | NIF_ICON;
      nid.uCallbackMessage = kTrayMessage;
      nid.hIcon = DefaultAppIcon();
      if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
        return base::Error("the notification area refused the icon");
      }
      temp_->hwnd = h;
      temp_->added = true;
    }
    nid.uFlags = NIF_INFO;
    FillBalloon(nid, n);
    const bool ok = Shell_NotifyIconW(NIM_MODIFY, &nid);
    const unsigned gen = ++temp_->generation;
    std::weak_ptr<TempIcon> weak = temp_;
    base::TimerService::Shared().After(
        kTempTrayLife,
        [weak, gen] {
          if (auto t = weak.lock()) {
            std::lock_guard<std::mutex> l(t->mu);
            if (t->generation == gen) t->RemoveLocked();
          }
        },
        "gui.tempTrayIcon");
    if (!ok) {
      return base::Error("the notification area refused the balloon");
    }
    return {};
  }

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
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    if (argv) {
      for (int i = 1; i < n; ++i) args.push_back(base::Narrow(argv[i]));
      LocalFree(argv);
    }
    return args;
  }

  static void FillBalloon(NOTIFYICONDATAW& nid, const Notification& n) {
    const std::wstring title = FitText(n.title, std::size(nid.szInfoTitle));
    const std::wstring body = FitText(n.body.empty() ? std::string(" ") : n.body, std::size(nid.szInfo));
    wcsncpy(nid.szInfoTitle, title.c_str(), std::size(nid.szInfoTitle) - 1);
    wcsncpy(nid.szInfo, body.c_str(), std::size(nid.szInfo) - 1);
    nid.dwInfoFlags = NIIF_INFO;
    nid.uTimeout = 10000;
  }

  HWND hwnd() const { return hwnd_.load(); }
  void RegisterTray(UINT uid, Win32Tray* t) {
    std::lock_guard<std::mutex> lock(trays_mu_);
    trays_.emplace_back(uid, t);
  }
  void UnregisterTray(UINT uid) {
    std::lock_guard<std::mutex> lock(trays_mu_);
    std::erase_if(trays_, [uid](const auto& e) { return e.first == uid; });
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
      case kWakeMessage:
        wake_pending_.store(false);
        core_.DrainTasks();
        return 0;
      case kTrayMessage:
        OnTrayMessage(w, l);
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

 private:
  base::Status CreateHiddenWindow(const std::string& key) {
    const std::wstring cls = WindowClassFor(key);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return base::Error::FromWin32("register window class", "", GetLastError());
    }
    // A hidden top-level window, not a message-only one: only top-level windows hear broadcasts
    // (theme changes, TaskbarCreated) and are found by FindWindowEx from another process.
    // The first window of a fresh session can fail while the desktop is still being set up (seen
    // under Wine), so a few tries are allowed.
    HWND h = nullptr;
    DWORD err = 0;
    for (int attempt = 0; attempt < 10 && !h; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      SetLastError(0);
      h = CreateWindowExW(WS_EX_TOOLWINDOW, cls.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
      err = GetLastError();
    }
    if (!h) {
      return base::Error::FromWin32("create application window", "", err);
    }
    hwnd_.store(h);
    Wake();  // functions posted before the window existed
    return {};
  }

  static LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32App*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self) {
      return self->Handle(h, m, w, l);
    }
    return DefWindowProcW(h, m, w, l);
  }

  void HandOver(const std::string& key, const SecondInstance& me) {
    const std::string payload = EncodeHandOver(me);
    COPYDATASTRUCT cds{};
    cds.dwData = kHandOverTag;
    cds.cbData = static_cast<DWORD>(payload.size());
    cds.lpData = const_cast<char*>(payload.data());
    const std::wstring cls = WindowClassFor(key);
    // The first instance may have taken the lock a moment ago and not made its window yet.
    const auto give_up = std::chrono::steady_clock::now() + kHandOverPatience;
    do {
      for (HWND h = FindWindowExW(nullptr, nullptr, cls.c_str(), nullptr); h;
           h = FindWindowExW(nullptr, h, cls.c_str(), nullptr)) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000,
                                &answer) &&
            answer == TRUE) {
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < give_up);
  }

  LRESULT OnCopyData(const COPYDATASTRUCT* cds) {
    if (!lock_held_.load() || cds == nullptr || cds->dwData != kHandOverTag || cds->lpData == nullptr) {
      return FALSE;
    }
    auto si = DecodeHandOver(std::string_view(static_cast<const char*>(cds->lpData), cds->cbData));
    if (!si) {
      return FALSE;
    }
    core_.DeliverSecondInstance(std::move(*si));
    return TRUE;
  }

  void OnTrayMessage(WPARAM w, LPARAM l) {
    // Version 4 callbacks carry the event in the low word of lParam and the icon in the high word,
    // with the anchor point in wParam; older ones carry the icon in wParam and the mouse message in
    // lParam.
    Win32Tray* target = nullptr;
    UINT event = 0;
    POINT at{};
    {
      std::lock_guard<std::mutex> lock(trays_mu_);
      for (auto& [uid, t] : trays_) {
        if (t->v4() && HIWORD(l) == uid) {
          target = t;
          event = LOWORD(l);
          at = {static_cast<short>(LOWORD(w)), static_cast<short>(HIWORD(w))};
        } else if (!t->v4() && w == uid) {
          target = t;
          event = static_cast<UINT>(l);
          GetCursorPos(&at);
        }
        if (target) break;
      }
    }
    if (!target) {
      return;
    }
    Tray& tray = target->tray();
    const bool v4 = target->v4();
    const bool context = v4 ? event == WM_CONTEXTMENU : event == WM_RBUTTONUP;
    const bool select = v4 ? (event == NIN_SELECT || event == NIN_KEYSELECT) : event == WM_LBUTTONUP;
    if (select && tray.has_click_handler()) {
      tray.HandleClick();
    } else if (context || select) {
      ShowMenu(tray, at);
    }
  }

  void ShowMenu(Tray& tray, POINT at) {
    auto menu = tray.menu();
    HWND h = hwnd_.load();
    if (!menu || !h) {
      return;
    }
    const auto items = menu->items();  // the positions the command numbers refer to
    HMENU popup = BuildNativeMenu(*menu);
    if (!popup) {
      return;
    }
    SetForegroundWindow(h);  // otherwise the menu does not close when the user clicks elsewhere
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const int cmd = static_cast<int>(TrackPopupMenuEx(popup, flags, at.x, at.y, h, nullptr));
    DestroyMenu(popup);
    PostMessageW(h, WM_NULL, 0, 0);
    if (cmd > 0 && static_cast<std::size_t>(cmd) <= items.size()) {
      items[cmd - 1]->Click();
    }
  }

  internal::AppCore& core_;
  std::atomic<HWND> hwnd_{nullptr};
  HANDLE wake_event_;
  std::atomic<bool> wake_pending_{false};
  HANDLE mutex_ = nullptr;
  std::atomic<bool> lock_held_{false};
  const UINT taskbar_created_;
  std::atomic<UINT> next_tray_id_{1};
  std::mutex trays_mu_;
  std::vector<std::pair<UINT, Win32Tray*>> trays_;
  std::shared_ptr<TempIcon> temp_;
};

Win32Tray::Win32Tray(Win32App& app, Tray& tray, UINT uid) : app_(app), tray_(tray), uid_(uid) {
  app_.RegisterTray(uid_, this);
}

Win32Tray::~Win32Tray() { app_.UnregisterTray(uid_); }

NOTIFYICONDATAW Win32Tray::Data(UINT flags) const {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = app_.hwnd();
  nid.uID = uid_;
  nid.uFlags = flags;
  return nid;
}

namespace {

// Fills the icon and tooltip of `nid`; the icon is the caller's to destroy.
HICON FillLook(NOTIFYICONDATAW& nid, Tray& tray) {
  const Bitmap image = tray.image();
  HICON icon = IconFromBitmap(image, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  nid.hIcon = icon;
  const std::wstring tip = FitText(tray.tooltip(), std::size(nid.szTip));
  wcsncpy(nid.szTip, tip.c_str(), std::size(nid.szTip) - 1);
  return icon;
}

}  // namespace

base::Status Win32Tray::Add() {
  NOTIFYICONDATAW nid = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  nid.uCallbackMessage = kTrayMessage;
  HICON icon = FillLook(nid, tray_);
  // After an Explorer restart the icon is gone; if it is somehow still there, update it in place.
  bool ok = Shell_NotifyIconW(NIM_ADD, &nid) || Shell_NotifyIconW(NIM_MODIFY, &nid);
  if (icon) DestroyIcon(icon);
  if (!ok) {
    return base::Error("the notification area refused the icon");
  }
  NOTIFYICONDATAW ver = Data(0);
  ver.uVersion = NOTIFYICON_VERSION_4;
  version4_.store(Shell_NotifyIconW(NIM_SETVERSION, &ver) != FALSE);
  return {};
}

base::Status Win32Tray::Update() {
  NOTIFYICONDATAW nid = Data(NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  HICON icon = FillLook(nid, tray_);
  const bool ok = Shell_NotifyIconW(NIM_MODIFY, &nid);
  if (icon) DestroyIcon(icon);
  if (!ok) {
    return base::Error("the notification area refused the change");
  }
  return {};
}

void Win32Tray::Remove() {
  NOTIFYICONDATAW nid = Data(0);
  Shell_NotifyIconW(NIM_DELETE, &nid);
}

base::Status Win32Tray::ShowBalloon(const Notification& n) {
  NOTIFYICONDATAW nid = Data(NIF_INFO);
  Win32App::FillBalloon(nid, n);
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) {
    return base::Error("the notification area refused the balloon");
  }
  return {};
}

}  // namespace

std::wstring WindowClassFor(const std::string& key) { return L"VantrelGuiApp:" + base::Wide(key); }

HWND HiddenWindow(Application& app) {
  auto* native = static_cast<Win32App*>(app.core().native.get());
  return native->hwnd();
}

std::wstring FitText(std::string_view utf8, std::size_t capacity) {
  std::wstring w = base::Wide(utf8);
  if (capacity == 0) return {};
  if (w.size() > capacity - 1) {
    std::size_t n = capacity - 1;
    if (n > 0 && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF) {
      --n;  // keep a surrogate pair whole
    }
    w.resize(n);
  }
  return w;
}

HMENU BuildNativeMenu(const Menu& menu) {
  HMENU h = CreatePopupMenu();
  if (!h) return nullptr;
  UINT pos = 0;
  for (const auto& item : menu.items()) {
    ++pos;
    if (item->kind() == MenuItemKind::kSeparator) {
      AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    std::wstring label;
    for (wchar_t c : base::Wide(item->label())) {
      if (c == L'&') label += L'&';  // "&&" shows one ampersand instead of underlining the next letter
      label += c;
    }
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    mii.fType = MFT_STRING;
    mii.fState =
        (item->checked() ? MFS_CHECKED : MFS_UNCHECKED) | (item->enabled() ? MFS_ENABLED : MFS_DISABLED);
    mii.wID = pos;
    mii.dwTypeData = label.data();
    InsertMenuItemW(h, GetMenuItemCount(h), TRUE, &mii);
  }
  return h;
}

HICON IconFromBitmap(const Bitmap& bitmap, int w, int h) {
  if (bitmap.empty() || w <= 0 || h <= 0) return nullptr;
  const Bitmap sized = (bitmap.width() == w && bitmap.height() == h) ? bitmap : ResizeBitmap(bitmap, w, h);
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof(bi);
  bi.bV5Width = w;
  bi.bV5Height = -h;  // top-down rows
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (!color) return nullptr;
  // Icons take straight (not premultiplied) alpha.
  auto* out = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Color c = Unpremultiply(sized.At(x, y));
      out[y * w + x] = (static_cast<std::uint32_t>(c.a) << 24) | (c.r << 16) | (c.g << 8) | c.b;
    }
  }
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((w + 15) / 16 * 2) * h, 0);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, mask_bits.data());
  ICONINFO ii{};
  ii.fIcon = TRUE;
  ii.hbmMask = mask;
  ii.hbmColor = color;
  HICON icon = mask ? CreateIconIndirect(&ii) : nullptr;
  if (mask) DeleteObject(mask);
  DeleteObject(color);
  return icon;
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
