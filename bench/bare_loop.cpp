// The yardstick of the side-by-side run: a Win32 program that does nothing but wait in its message loop
// behind one hidden window, and ends on a close request. Built by bench/side-by-side.sh with the cross
// compiler.
#include <windows.h>

#include "hidden_window.h"

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  return peer::RunHiddenWindow(inst, L"BareLoop");
}
