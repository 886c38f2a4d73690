/*
 * Reduces the screen behind a rectangle to one colour and decides what a new sample means. It
 * holds no state: the caller keeps the last sample and the refresh time.
 */
#include "osd/backdrop.h"

#include <cstdlib>

namespace vantrel::osd {

std::optional<Rgb> SampleBackdrop(const platform::PixelRect& r) {
  const int xs[2] = {r.x + 4, r.x + r.w - 5};
  const int ys[2] = {r.y + 4, r.y + r.h - 5};
  int n = 0;
  Rgb sum;
  for (int y : ys) {
    for (int x : xs) {
      if (auto c = platform::ScreenPixel(x, y)) {
        sum.r += c->r, sum.g += c->g, sum.b += c->b;
        ++n;
      }
    }
  }
  // Unreadable points are left out of the average; this also prevents a division by zero.
  if (n == 0) {
    return std::nullopt;
  }
  return Rgb{sum.r / n, sum.g / n, sum.b / n};
}

int SampleChange(const Rgb& a, const Rgb& b) {
  // Integer division rounds down: a channel sum of 71 gives 23, just under the threshold, and 72
  // gives 24.
  return (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3;
}

BackdropStep DecideBackdrop(const std::optional<Rgb>& last, const Rgb& now_sample,
                            std::chrono::steady_clock::duration since_refresh) {
  if (!last) {
    return BackdropStep::kBaseline;
  }
  if (SampleChange(*last, now_sample) < kBackdropChange) {
    return BackdropStep::kSame;
  }
  if (since_refresh < kBackdropMinInterval) {
    return BackdropStep::kTooSoon;
  }
  return BackdropStep::kRecapture;
}

}  // namespace vantrel::osd
