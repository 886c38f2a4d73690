// The hidden window and message loop that the side-by-side run's peer programs (bare_loop.cpp,
// one_hook.cpp) are built around: it holds them in their loop until a close request (what taskkill
// without /F sends) ends it. Called once, on the program's main thread.
#pragma once

#include <windows.h>

namespace peer {

inline LRESULT CALLBACK HiddenWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Makes one hidden window of the class `name` and runs the thread's message loop until it is asked to
// close. Returns the program's exit status.
inline int RunHiddenWindow(HINSTANCE inst, const wchar_t* name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HiddenWindowProc;
  wc.hInstance = inst;
  wc.lpszClassName = name;
  RegisterClassW(&wc);
  CreateWindowExW(WS_EX_TOOLWINDOW, name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace peer
