#include "platform/headless/capture_headless.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/capture.h"

namespace vantrel::platform {
namespace headless {
namespace {

struct Screen {
  std::mutex mu;
  RgbaImage picture;
  int x = 0;
  int y = 0;
  std::map<void*, PixelRect> window_rects;
  std::optional<base::Error> capture_failure;
  ScreenCounters counters;
};

Screen& S() {
  static Screen* s = new Screen();  // never destroyed: timers may call in while statics are torn down
  return *s;
}

// Caller holds the lock. False outside the picture.
bool PixelAt(const Screen& s, int sx, int sy, const std::uint8_t** out) {
  const int px = sx - s.x, py = sy - s.y;
  if (px < 0 || py < 0 || px >= s.picture.w || py >= s.picture.h) {
    return false;
  }
  *out = s.picture.pixels.data() + (static_cast<std::size_t>(py) * s.picture.w + px) * 4;
  return true;
}

}  // namespace

void ResetScreen() {
  std::lock_guard<std::mutex> lock(S().mu);
  S().picture = {};
  S().x = S().y = 0;
  S().window_rects.clear();
  S().capture_failure.reset();
  S().counters = {};
}

void SetScreen(RgbaImage picture, int x, int y) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().picture = std::move(picture);
  S().x = x;
  S().y = y;
}

void SetWindowRect(void* hwnd, std::optional<PixelRect> rect) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (rect) {
    S().window_rects[hwnd] = *rect;
  } else {
    S().window_rects.erase(hwnd);
  }
}

void SetCaptureFailure(std::optional<base::Error> error) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().capture_failure = std::move(error);
}

ScreenCounters Counters() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().counters;
}

}  // namespace headless

using headless::S;

std::optional<PixelRect> WindowRect(void* hwnd) {
  if (hwnd == nullptr) {
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().window_rects.find(hwnd);
  if (it == S().window_rects.end() || it->second.w <= 0 || it->second.h <= 0) {
    return std::nullopt;
  }
  return it->second;
}

base::Result<RgbaImage> CaptureRect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) {
    return base::Error("capture: invalid size " + std::to_string(w) + "x" + std::to_string(h));
  }
  std::lock_guard<std::mutex> lock(S().mu);
  if (S().capture_failure) {
    return *S().capture_failure;
  }
  RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 0)};
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      std::uint8_t* d = out.pixels.data() + (static_cast<std::size_t>(row) * w + col) * 4;
      const std::uint8_t* s = nullptr;
      if (headless::PixelAt(S(), x + col, y + row, &s)) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
      d[3] = 255;  // outside the picture the screen is black, as outside every monitor
    }
  }
  S().counters.captures++;
  S().counters.last_capture = {x, y, w, h};
  return out;
}

std::optional<Rgb> ScreenPixel(int x, int y) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().counters.pixel_reads++;
  const std::uint8_t* s = nullptr;
  if (!headless::PixelAt(S(), x, y, &s)) {
    return std::nullopt;
  }
  return Rgb{s[0], s[1], s[2]};
}

void PrepareOverlayWindow(void* hwnd) {
  if (hwnd == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  S().counters.prepared++;
}

void FlushDwm() {
  std::lock_guard<std::mutex> lock(S().mu);
  S().counters.flushes++;
}

}  // namespace vantrel::platform
