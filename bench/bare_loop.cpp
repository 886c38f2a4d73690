// The yardstick of the idle benchmark: a Win32 program that does nothing but wait in its message loop
// behind one hidden window, and ends on a close request. Built by bench/idle.sh with the cross compiler.
#include <windows.h>

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.lpszClassName = L"BareLoop";
  RegisterClassW(&wc);
  CreateWindowExW(WS_EX_TOOLWINDOW, L"BareLoop", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
  }
  return 0;
}
