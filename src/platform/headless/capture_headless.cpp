/*
 * Serves the capture functions from a picture in memory instead of a real display. The free
 * functions at the end find the one registered SimScreen through an atomic pointer and forward to
 * it, or fall back to black or to nothing. The pointer keeps no screen alive, so a screen must
 * outlast the calls that are using it.
 */
#include "platform/headless/capture_headless.h"

#include <atomic>
#include <string>

#include "platform/capture.h"

namespace vantrel::platform {
namespace headless {
namespace {

std::atomic<SimScreen*> installed{nullptr};

// Opaque black: the screen outside its picture, as outside every monitor.
RgbaImage Black(int w, int h) {
  RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 0)};
  // The fourth byte of each pixel is its alpha, hence the start at 3 and the step of 4; the zero
  // fill already made the colours black.
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) {
    out.pixels[i] = 255;
  }
  return out;
}

}  // namespace

SimScreen::SimScreen() {
  SimScreen* none = nullptr;
  // The exchange succeeds only while the slot is null, so a second screen ends in Fatal instead of
  // quietly replacing the first.
  if (!installed.compare_exchange_strong(none, this)) {
    base::Fatal("simulated screen: another one is installed");
  }
}

SimScreen::~SimScreen() { installed.store(nullptr); }

SimScreen* SimScreen::Installed() { return installed.load(); }

void SimScreen::SetPicture(RgbaImage picture, int x, int y) {
  std::lock_guard<std::mutex> lock(mu_);
  picture_ = std::move(picture);
  x_ = x;
  y_ = y;
}

void SimScreen::SetWindowRect(void* hwnd, std::optional<PixelRect> rect) {
  std::lock_guard<std::mutex> lock(mu_);
  if (rect) {
    window_rects_[hwnd] = *rect;
  } else {
    window_rects_.erase(hwnd);
  }
}

void SimScreen::SetCaptureFailure(std::optional<base::Error> error) {
  std::lock_guard<std::mutex> lock(mu_);
  capture_failure_ = std::move(error);
}

ScreenCounters SimScreen::Counters() const {
  std::lock_guard<std::mutex> lock(mu_);
  return counters_;
}

bool SimScreen::PixelAt(int sx, int sy, const std::uint8_t** out) const {
  // Turns screen coordinates into picture coordinates. With the picture at (100, 50), screen point
  // (103, 52) becomes (3, 2); in a picture 10 pixels wide its bytes start at (2 * 10 + 3) * 4 =
  // 92. The pointer handed out leads into picture_, so it is valid only while the lock is held.
  const int px = sx - x_, py = sy - y_;
  if (px < 0 || py < 0 || px >= picture_.w || py >= picture_.h) {
    return false;
  }
  *out = picture_.pixels.data() + (static_cast<std::size_t>(py) * picture_.w + px) * 4;
  return true;
}

std::optional<PixelRect> SimScreen::WindowRect(void* hwnd) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = window_rects_.find(hwnd);
  // A stored rectangle without a positive width and height is answered like a missing one.
  if (it == window_rects_.end() || it->second.w <= 0 || it->second.h <= 0) {
    return std::nullopt;
  }
  return it->second;
}

base::Result<RgbaImage> SimScreen::Capture(int x, int y, int w, int h) {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns before the counters are touched, so a failed capture changes neither captures nor
  // last_capture.
  if (capture_failure_) {
    return *capture_failure_;
  }
  RgbaImage out = Black(w, h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const std::uint8_t* s = nullptr;
      // Points outside the picture keep the black fill. Only the three colour bytes are copied, so
      // the result stays opaque whatever alpha the picture has.
      if (PixelAt(x + col, y + row, &s)) {
        std::uint8_t* d = out.pixels.data() + (static_cast<std::size_t>(row) * w + col) * 4;
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
    }
  }
  counters_.captures++;
  counters_.last_capture = {x, y, w, h};
  return out;
}

std::optional<Rgb> SimScreen::Pixel(int x, int y) {
  std::lock_guard<std::mutex> lock(mu_);
  // Counted before the lookup, so a read outside the picture counts too.
  counters_.pixel_reads++;
  const std::uint8_t* s = nullptr;
  if (!PixelAt(x, y, &s)) {
    return std::nullopt;
  }
  return Rgb{s[0], s[1], s[2]};
}

void SimScreen::CountPrepared() {
  std::lock_guard<std::mutex> lock(mu_);
  counters_.prepared++;
}

void SimScreen::CountFlush() {
  std::lock_guard<std::mutex> lock(mu_);
  counters_.flushes++;
}

}  // namespace headless

using headless::SimScreen;

std::optional<PixelRect> WindowRect(void* hwnd) {
  SimScreen* screen = SimScreen::Installed();
  if (hwnd == nullptr || screen == nullptr) {
    return std::nullopt;
  }
  return screen->WindowRect(hwnd);
}

base::Result<RgbaImage> CaptureRect(int x, int y, int w, int h) {
  // Checked first, so a bad size is an error even without a screen and does not reach Black, where
  // a negative size would turn into a huge allocation.
  if (w <= 0 || h <= 0) {
    return base::Error("capture: invalid size " + std::to_string(w) + "x" + std::to_string(h));
  }
  if (SimScreen* screen = SimScreen::Installed()) {
    return screen->Capture(x, y, w, h);
  }
  return headless::Black(w, h);
}

std::optional<Rgb> ScreenPixel(int x, int y) {
  SimScreen* screen = SimScreen::Installed();
  return screen != nullptr ? screen->Pixel(x, y) : std::nullopt;
}

void PrepareOverlayWindow(void* hwnd) {
  if (SimScreen* screen = SimScreen::Installed(); screen != nullptr && hwnd != nullptr) {
    screen->CountPrepared();
  }
}

void FlushDwm() {
  if (SimScreen* screen = SimScreen::Installed()) {
    screen->CountFlush();
  }
}

}  // namespace vantrel::platform
