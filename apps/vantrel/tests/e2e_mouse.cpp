// Test helper: moves the pointer and turns the wheel through SendInput, as a user would.
//   e2e_mouse.exe move X Y      (absolute, in pixels of the virtual screen)
//   e2e_mouse.exe wheel N       (N notches, positive away from the user)
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  if (argc == 4 && std::strcmp(argv[1], "move") == 0) {
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const long x = std::atol(argv[2]) - vx;
    const long y = std::atol(argv[3]) - vy;
    // Normalised coordinates: 0..65535 across the virtual screen, rounded so that the pixel is exact.
    in.mi.dx = static_cast<LONG>((x * 65535 + (vw - 1) / 2) / (vw > 1 ? vw - 1 : 1));
    in.mi.dy = static_cast<LONG>((y * 65535 + (vh - 1) / 2) / (vh > 1 ? vh - 1 : 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  } else if (argc == 3 && std::strcmp(argv[1], "wheel") == 0) {
    in.mi.mouseData = static_cast<DWORD>(std::atoi(argv[2]) * WHEEL_DELTA);
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  } else {
    return 2;
  }
  return SendInput(1, &in, sizeof in) == 1 ? 0 : 1;
}
