// The lean hot-corner program of the side-by-side run: one low-level mouse hook whose callback compares
// each point with the bottom-left corner, and a message loop. It waits behind the bare loop's hidden
// window, so that it ends on the same close request and differs from the bare loop by the hook alone.
// Built by bench/side-by-side.sh with the cross compiler.
#include <windows.h>

#include "hidden_window.h"

namespace {

constexpr int kThreshold = 32;  // px, as the default corner rule

int g_bottom = 0;
// What a hot-corner program acts on when it turns true (volatile: nothing here reads it, and the
// comparison must not be optimised away).
volatile bool g_in_corner = false;

LRESULT CALLBACK OnMouse(int code, WPARAM message, LPARAM record) {
  if (code >= 0 && message == WM_MOUSEMOVE) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(record);
    g_in_corner = info->pt.x < kThreshold && info->pt.y > g_bottom - kThreshold;
  }
  return CallNextHookEx(nullptr, code, message, record);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  g_bottom = GetSystemMetrics(SM_CYSCREEN) - 1;
  HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, OnMouse, inst, 0);
  if (hook == nullptr) {
    return 1;
  }
  const int status = peer::RunHiddenWindow(inst, L"OneHook");
  UnhookWindowsHookEx(hook);
  return status;
}
