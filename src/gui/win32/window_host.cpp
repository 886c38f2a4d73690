#include "gui/win32/window_host.h"

#include <chrono>
#include <thread>

namespace vantrel::gui::win32 {

base::Status WindowHost::Create(const std::wstring& cls) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls.c_str();
  // The class lives as long as the process: a later application object of the same name reuses it.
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
                        GetModuleHandleW(nullptr), &handler_);
    err = GetLastError();
  }
  if (!h) return base::Error::FromWin32("create application window", "", err);
  hwnd_.store(h);
  return {};
}

void WindowHost::Destroy() {
  HWND h = hwnd_.exchange(nullptr);
  if (!h) return;
  SetWindowLongPtrW(h, GWLP_USERDATA, 0);  // no more messages reach the handler
  if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(h);
  } else {
    PostMessageW(h, WM_CLOSE, 0, 0);  // without a handler, the default answer destroys it
  }
}

LRESULT CALLBACK WindowHost::WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  if (auto* handler = reinterpret_cast<MessageHandler*>(GetWindowLongPtrW(h, GWLP_USERDATA))) {
    return handler->Handle(h, m, w, l);
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace vantrel::gui::win32
