// Screen capture and the native side of the overlay window: the operations the level capsule needs
// beyond what the GUI toolkit offers. Everything is in physical screen pixels, the coordinates of the
// mouse hook; the program is per-monitor DPI aware, so no scaling happens here. Every call may come
// from any thread and uses device contexts of its own, released before it returns.
//
// Windows: windows/capture_win.cpp. Native builds: headless/capture_headless.cpp, a simulated screen
// that tests paint and inspect (capture_headless.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

// A rectangle in screen pixels (x, y of the top-left corner).
struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Straight RGBA bytes, 4 per pixel, top row first, rows packed (4 × w bytes).
struct RgbaImage {
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> pixels;
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The window's rectangle on the screen; nullopt for a null handle, a failed query or an empty rectangle.
std::optional<PixelRect> WindowRect(void* hwnd);

// A copy of a rectangle of the screen, alpha 255. Errors, each with the system's reason where it has
// one: "capture: invalid size %dx%d" (no device context touched), "capture: get screen dc: %v",
// "capture: create memory dc: %v", "capture: create bitmap: %v", "capture: select bitmap: %v",
// "capture: bitblt %d,%d %dx%d: %v", "capture: deselect bitmap failed", "capture: getdibits: %v".
base::Result<RgbaImage> CaptureRect(int x, int y, int w, int h);

// The colour of one screen pixel; nullopt when it cannot be read (outside every monitor).
std::optional<Rgb> ScreenPixel(int x, int y);

// Square corners and no system border line for the overlay window, which draws its own shape. Systems
// without these window attributes refuse them harmlessly; a null handle is ignored.
void PrepareOverlayWindow(void* hwnd);

// Returns when the desktop compositor has presented its pending frame (so that a capture taken next
// no longer holds a window just hidden).
void FlushDwm();

}  // namespace vantrel::platform
