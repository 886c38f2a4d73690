// The simulated screen behind platform/capture.h in native builds: a picture of the desktop that tests
// paint, window rectangles they announce, and failures they inject. Process-wide state guarded by one
// lock; any thread. Tests start with ResetScreen.
#pragma once

#include <optional>

#include "base/error.h"
#include "platform/capture.h"

namespace vantrel::platform::headless {

// Back to the start: no screen picture (every pixel unreadable, captures of transparent black), no
// window rectangles, no injected failure, counters at zero.
void ResetScreen();
// The desktop as a picture whose top-left pixel sits at (x, y) on the screen.
void SetScreen(RgbaImage picture, int x = 0, int y = 0);
// What WindowRect answers for `hwnd` (nullopt: not readable, the default for every handle).
void SetWindowRect(void* hwnd, std::optional<PixelRect> rect);
// Every following capture fails with `error` (nullopt: captures work again).
void SetCaptureFailure(std::optional<base::Error> error);

struct ScreenCounters {
  int captures = 0;        // successful CaptureRect calls
  int pixel_reads = 0;     // ScreenPixel calls
  int prepared = 0;        // PrepareOverlayWindow calls with a handle
  int flushes = 0;         // FlushDwm calls
  PixelRect last_capture;  // rectangle of the last successful capture
};
ScreenCounters Counters();

}  // namespace vantrel::platform::headless
