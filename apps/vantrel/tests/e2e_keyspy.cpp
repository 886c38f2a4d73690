// Test helper: records the injected key events of the whole desktop with a low-level keyboard hook and
// swallows them, one line per event ("down 0x5b", "up 0x09") appended to OUT and flushed at once. It
// also stands for the shell and its Task View: a window of the taskbar's class (the shell's process is
// the one that owns it) and one of Task View's class, brought to the front, so that a switch through
// Task View finds Task View in front and sends its whole sequence.
//   e2e_keyspy.exe OUT          (writes OUT.ready once the hook is in; ends when OUT.stop appears)
// Every change of the window in front is noted in OUT.fg (process and class), for the failure report.
// Started after the program's tray icon is in place: the notification area goes to the first window
// of the taskbar's class, and this one takes no icons.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

FILE* g_out = nullptr;

LRESULT CALLBACK KeyProc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if ((k->flags & LLKHF_INJECTED) != 0) {
      const bool up = wparam == WM_KEYUP || wparam == WM_SYSKEYUP;
      std::fprintf(g_out, "%s 0x%02lx\n", up ? "up" : "down", static_cast<unsigned long>(k->vkCode));
      std::fflush(g_out);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const std::string out = argv[1];
  g_out = std::fopen(out.c_str(), "ab");
  if (g_out == nullptr) {
    return 1;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Shell_TrayWnd";
  RegisterClassW(&wc);
  HWND shell = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr,
                               nullptr, wc.hInstance, nullptr);
  WNDCLASSW tv = wc;
  tv.lpszClassName = L"MultitaskingViewFrame";
  RegisterClassW(&tv);
  HWND task_view = CreateWindowExW(0, tv.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 200, 0, 200, 40, nullptr,
                                   nullptr, tv.hInstance, nullptr);
  SetForegroundWindow(task_view);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyProc, GetModuleHandleW(nullptr), 0);
  if (hook == nullptr) {
    return 1;
  }
  if (FILE* ready = std::fopen((out + ".ready").c_str(), "w")) {
    std::fclose(ready);
  }
  const std::string stop = out + ".stop";
  SetTimer(nullptr, 0, 100, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && GetFileAttributesA(stop.c_str()) != INVALID_FILE_ATTRIBUTES) {
      break;
    }
    if (msg.message == WM_TIMER) {
      static HWND last = nullptr;
      HWND fg = GetForegroundWindow();
      if (fg != last) {
        last = fg;
        DWORD pid = 0;
        GetWindowThreadProcessId(fg, &pid);
        wchar_t cls[64] = L"";
        GetClassNameW(fg, cls, 64);
        if (FILE* f = std::fopen((out + ".fg").c_str(), "ab")) {
          std::fprintf(f, "fg pid %lu class %ls self %lu\n", pid, cls, GetCurrentProcessId());
          std::fclose(f);
        }
      }
    }
    DispatchMessageW(&msg);
  }
  UnhookWindowsHookEx(hook);
  DestroyWindow(task_view);
  DestroyWindow(shell);
  std::fclose(g_out);
  return 0;
}
