// The Win32 display listener: a hidden top-level window, on a thread of its own or on the caller's
// thread. Only top-level windows hear WM_DISPLAYCHANGE and WM_SETTINGCHANGE (a message-only window does
// not).
#include <windows.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/display_changes.h"

namespace vantrel::platform {
namespace {

constexpr wchar_t kClassName[] = L"VantrelDisplayListener";

LRESULT CALLBACK ListenerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* hub = reinterpret_cast<DisplayChanges*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (hub != nullptr && (m == WM_DISPLAYCHANGE || (m == WM_SETTINGCHANGE && w == SPI_SETWORKAREA))) {
    hub->Changed();
  }
  return DefWindowProcW(h, m, w, l);
}

// The hidden window on the calling thread; 0 or the error of its creation.
DWORD MakeListenerWindow(DisplayChanges& hub, HWND* out) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &ListenerProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  // The class lives as long as the process; a later listener reuses it.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return GetLastError();
  }
  *out = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), &hub);
  if (*out == nullptr) {
    const DWORD err = GetLastError();
    return err != 0 ? err : ERROR_INVALID_WINDOW_HANDLE;
  }
  return 0;
}

// The window on a thread of its own, which sleeps in GetMessage until the system broadcasts or the
// listener is destroyed.
class ThreadListener final : public DisplayChanges::Listener {
 public:
  // Starts the thread and returns once its window exists, or with the reason it could not be made.
  base::Status Start(DisplayChanges& hub) {
    std::promise<DWORD> made;  // 0, or the error of the window's creation
    std::future<DWORD> result = made.get_future();
    thread_ = std::thread([this, &hub, &made] { Run(hub, made); });
    const DWORD err = result.get();
    if (err != 0) {
      thread_.join();
      return base::Error::FromWin32("create display listener window", "", err);
    }
    return {};
  }

  ~ThreadListener() override {
    if (thread_.joinable()) {
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

 private:
  void Run(DisplayChanges& hub, std::promise<DWORD>& made) {
    thread_id_ = GetCurrentThreadId();
    HWND h = nullptr;
    if (const DWORD err = MakeListenerWindow(hub, &h); err != 0) {
      made.set_value(err);
      return;
    }
    // The queue exists (the window made it), so the destructor's WM_QUIT cannot be lost.
    made.set_value(0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      DispatchMessageW(&msg);
    }
    DestroyWindow(h);
  }

  std::thread thread_;
  DWORD thread_id_ = 0;  // written by the thread before it reports, read after
};

// The window on the caller's thread, whose message loop serves it; destroyed on that thread.
class CallerListener final : public DisplayChanges::Listener {
 public:
  explicit CallerListener(HWND window) : window_(window) {}
  ~CallerListener() override { DestroyWindow(window_); }
  CallerListener(const CallerListener&) = delete;
  CallerListener& operator=(const CallerListener&) = delete;

 private:
  HWND window_;
};

}  // namespace

namespace sys {

base::Result<std::unique_ptr<DisplayChanges::Listener>> StartDisplayListener(DisplayChanges& hub,
                                                                             ListenerThread thread) {
  if (thread == ListenerThread::kCaller) {
    HWND h = nullptr;
    if (const DWORD err = MakeListenerWindow(hub, &h); err != 0) {
      return base::Error::FromWin32("create display listener window", "", err);
    }
    return std::unique_ptr<DisplayChanges::Listener>(std::make_unique<CallerListener>(h));
  }
  auto listener = std::make_unique<ThreadListener>();
  if (base::Status st = listener->Start(hub); !st.ok()) {
    return st.error();
  }
  return std::unique_ptr<DisplayChanges::Listener>(std::move(listener));
}

}  // namespace sys
}  // namespace vantrel::platform
