// The simulated screen behind platform/capture.h in native builds: a picture of the desktop that tests
// paint, window rectangles they announce, and failures they inject.
//
// A test makes its own screen, which the capture functions read from its construction to its destruction
// (one at a time). Without one the screen is black everywhere, no window rectangle is readable and
// nothing is counted. Any thread; the state is guarded by one lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "platform/capture.h"

namespace vantrel::platform::headless {

struct ScreenCounters {
  int captures = 0;        // successful CaptureRect calls
  int pixel_reads = 0;     // ScreenPixel calls
  int prepared = 0;        // PrepareOverlayWindow calls with a handle
  int flushes = 0;         // FlushDwm calls
  PixelRect last_capture;  // rectangle of the last successful capture
};

class SimScreen {
 public:
  // No picture (every pixel unreadable, captures of black), no window rectangles, no injected failure.
  SimScreen();
  ~SimScreen();
  SimScreen(const SimScreen&) = delete;
  SimScreen& operator=(const SimScreen&) = delete;

  // The desktop as a picture whose top-left pixel sits at (x, y) on the screen.
  void SetPicture(RgbaImage picture, int x = 0, int y = 0);
  // What WindowRect answers for `hwnd` (nullopt: not readable, the default for every handle).
  void SetWindowRect(void* hwnd, std::optional<PixelRect> rect);
  // Every following capture fails with `error` (nullopt: captures work again).
  void SetCaptureFailure(std::optional<base::Error> error);
  ScreenCounters Counters() const;

  // --- for the capture functions ---
  // The screen they read now, or null.
  static SimScreen* Installed();
  std::optional<PixelRect> WindowRect(void* hwnd) const;
  base::Result<RgbaImage> Capture(int x, int y, int w, int h);
  std::optional<Rgb> Pixel(int x, int y);
  void CountPrepared();
  void CountFlush();

 private:
  // False outside the picture. Caller holds the lock.
  bool PixelAt(int sx, int sy, const std::uint8_t** out) const;

  mutable std::mutex mu_;  // guards everything below
  RgbaImage picture_;
  int x_ = 0;
  int y_ = 0;
  std::map<void*, PixelRect> window_rects_;
  std::optional<base::Error> capture_failure_;
  ScreenCounters counters_;
};

}  // namespace vantrel::platform::headless
