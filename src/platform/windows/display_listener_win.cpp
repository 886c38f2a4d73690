// The Win32 display listener: a hidden top-level window on a thread of its own. Only top-level windows
// hear WM_DISPLAYCHANGE and WM_SETTINGCHANGE (a message-only window does not), and a thread of its own
// keeps the listener apart from whatever the GUI thread is busy with. The thread sleeps in GetMessage
// until the system broadcasts, or until the listener is destroyed.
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

class Win32DisplayListener final : public DisplayChanges::Listener {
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

  ~Win32DisplayListener() override {
    if (thread_.joinable()) {
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

 private:
  void Run(DisplayChanges& hub, std::promise<DWORD>& made) {
    thread_id_ = GetCurrentThreadId();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &ListenerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    // The class lives as long as the process; a later listener reuses it.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      made.set_value(GetLastError());
      return;
    }
    HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), &hub);
    if (h == nullptr) {
      const DWORD err = GetLastError();
      made.set_value(err != 0 ? err : ERROR_INVALID_WINDOW_HANDLE);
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

}  // namespace

namespace sys {

base::Result<std::unique_ptr<DisplayChanges::Listener>> StartDisplayListener(DisplayChanges& hub) {
  auto listener = std::make_unique<Win32DisplayListener>();
  if (base::Status st = listener->Start(hub); !st.ok()) {
    return st.error();
  }
  return std::unique_ptr<DisplayChanges::Listener>(std::move(listener));
}

}  // namespace sys
}  // namespace vantrel::platform
