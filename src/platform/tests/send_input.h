// Pointer input for tests and test helpers on Windows: moves and wheel notches sent through
// SendInput, as a user's mouse would send them. Each returns whether the system took the input. Any thread.
#pragma once

#ifndef _WIN32
#error "platform/tests/send_input.h is for Windows builds only"
#endif

#include <windows.h>

namespace vantrel::platform::test_input {

inline bool Send(INPUT in) {
  in.type = INPUT_MOUSE;
  return SendInput(1, &in, sizeof in) == 1;
}

// Moves the pointer to (x, y) in screen pixels, anywhere on the virtual screen.
inline bool SendMove(int x, int y) {
  const long vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const long vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  INPUT in{};
  // Normalised coordinates: 0..65535 across the virtual screen, rounded so that the pixel is exact.
  in.mi.dx = static_cast<LONG>(((x - vx) * 65535 + (vw - 1) / 2) / (vw > 1 ? vw - 1 : 1));
  in.mi.dy = static_cast<LONG>(((y - vy) * 65535 + (vh - 1) / 2) / (vh > 1 ? vh - 1 : 1));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  return Send(in);
}

// Moves the pointer by (dx, dy) mickeys from where it is.
inline bool SendMoveBy(int dx, int dy) {
  INPUT in{};
  in.mi.dx = dx;
  in.mi.dy = dy;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  return Send(in);
}

// Turns the wheel by `delta` (WHEEL_DELTA, 120, a notch; positive away from the user).
inline bool SendWheel(int delta) {
  INPUT in{};
  in.mi.mouseData = static_cast<DWORD>(delta);
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  return Send(in);
}

}  // namespace vantrel::platform::test_input
