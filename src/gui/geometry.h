// Plain value types for positions, sizes and boxes in the GUI toolkit. Coordinates are floats: in the
// widget layer they are device-independent units, inside the painter they are device pixels.
// Values only; any thread.
#pragma once

#include <algorithm>

namespace vantrel::gui {

struct Point {
  float x = 0;
  float y = 0;
};

struct Size {
  float w = 0;
  float h = 0;
};

struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  bool Contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  Rect Inset(float dx, float dy) const { return {x + dx, y + dy, w - 2 * dx, h - 2 * dy}; }
  Rect Inset(float d) const { return Inset(d, d); }
  Rect Scaled(float s) const { return {x * s, y * s, w * s, h * s}; }
  Rect Intersect(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Space inside a box, per side.
struct Insets {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static Insets All(float v) { return {v, v, v, v}; }
  // A vertical and a horizontal value.
  static Insets VH(float v, float h) { return {v, h, v, h}; }
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
};

// An integer pixel rectangle (right and bottom exclusive).
struct IRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  IRect Intersect(const IRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

}  // namespace vantrel::gui
