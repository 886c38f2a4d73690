// Display scale arithmetic: device-independent units (pixels at 96 DPI) to device pixels and back.
// Pure functions; any thread.
#pragma once

#include <cmath>

#include "gui/geometry.h"

namespace vantrel::gui {

inline constexpr int kBaseDpi = 96;

inline float ScaleForDpi(unsigned dpi) { return dpi == 0 ? 1.f : static_cast<float>(dpi) / kBaseDpi; }
// Units to whole device pixels (rounded to nearest).
inline int ToPixels(float units, float scale) { return static_cast<int>(std::lround(units * scale)); }
inline float ToUnits(int pixels, float scale) { return scale > 0 ? static_cast<float>(pixels) / scale : 0.f; }
inline IRect ToPixels(const Rect& r, float scale) {
  int x = ToPixels(r.x, scale), y = ToPixels(r.y, scale);
  return {x, y, x + ToPixels(r.w, scale), y + ToPixels(r.h, scale)};
}

}  // namespace vantrel::gui
