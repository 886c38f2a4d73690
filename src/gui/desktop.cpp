#include "gui/desktop.h"

#include <cmath>
#include <limits>

#include "gui/app_internal.h"

namespace vantrel::gui {
namespace {

// `r` in units of a display whose pixel origin is `o`.
Rect ToUnits(IRect r, IRect o, float s) {
  auto f = [](int v) { return static_cast<float>(v); };
  return {f(o.x0) + f(r.x0 - o.x0) / s, f(o.y0) + f(r.y0 - o.y0) / s, f(r.width()) / s, f(r.height()) / s};
}

// The squared distance from a point to the rectangle [x0, x1) × [y0, y1); 0 only inside it. Right and
// bottom are exclusive: the column x1 is the first of a display that follows, and a point there must not
// tie with that display (the first in the list would win the tie).
double DistanceSq(double px, double py, double x0, double y0, double x1, double y1) {
  const bool inside = x0 <= px && px < x1 && y0 <= py && py < y1;
  if (inside) {
    return 0;
  }
  const double dx = px < x0 ? x0 - px : (px >= x1 ? px - x1 : 0);
  const double dy = py < y0 ? y0 - py : (py >= y1 ? py - y1 : 0);
  // On the outer edge itself the plain distance is 0 too; any positive amount keeps it behind a display
  // that holds the point and ahead of every display farther away.
  const double d = dx * dx + dy * dy;
  return d > 0 ? d : std::numeric_limits<double>::min();
}

std::size_t NearestPx(const std::vector<Display>& ds, PixelPoint p) {
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < ds.size(); ++i) {
    const IRect& b = ds[i].bounds_px;
    const double d = DistanceSq(p.x, p.y, b.x0, b.y0, b.x1, b.y1);
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

Display MakeDisplay(std::int64_t id, IRect bounds_px, IRect work_area_px, float scale_factor, bool primary) {
  Display d;
  d.id = id;
  d.scale_factor = scale_factor > 0 ? scale_factor : 1;
  d.bounds_px = bounds_px;
  d.work_area_px = work_area_px;
  d.bounds = ToUnits(bounds_px, bounds_px, d.scale_factor);
  d.work_area = ToUnits(work_area_px, bounds_px, d.scale_factor);
  d.primary = primary;
  return d;
}

std::size_t NearestDisplayIndex(const std::vector<Display>& displays, Point p) {
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const Rect& b = displays[i].bounds;
    const double d = DistanceSq(p.x, p.y, b.x, b.y, b.right(), b.bottom());
    if (d < best_d) {  // strictly closer: the first one keeps a tie
      best = i;
      best_d = d;
    }
  }
  return best;
}

const Display& PrimaryOf(const std::vector<Display>& displays) {
  for (const Display& d : displays) {
    if (d.primary) {
      return d;
    }
  }
  return displays.front();
}

Point PixelsToUnits(const std::vector<Display>& displays, PixelPoint p) {
  if (displays.empty()) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
  }
  const Display& d = displays[NearestPx(displays, p)];
  const float s = d.scale_factor;
  const auto x0 = static_cast<float>(d.bounds_px.x0), y0 = static_cast<float>(d.bounds_px.y0);
  return {x0 + (static_cast<float>(p.x) - x0) / s, y0 + (static_cast<float>(p.y) - y0) / s};
}

PixelPoint UnitsToPixels(const std::vector<Display>& displays, Point p) {
  if (displays.empty()) {
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
  }
  const Display& d = displays[NearestDisplayIndex(displays, p)];
  const float s = d.scale_factor;
  const auto x0 = static_cast<float>(d.bounds_px.x0), y0 = static_cast<float>(d.bounds_px.y0);
  return {static_cast<int>(std::lround(x0 + (p.x - x0) * s)),
          static_cast<int>(std::lround(y0 + (p.y - y0) * s))};
}

std::vector<Display> Displays() {
  std::vector<Display> ds = internal::NativeDisplays();
  if (ds.empty()) {
    ds.push_back(Display{});
  }
  return ds;
}

PixelPoint PointerPositionPx() { return internal::NativePointer().value_or(PixelPoint{}); }

Display PrimaryDisplay() { return PrimaryOf(Displays()); }

Display DisplayNearestPoint(Point p) {
  const auto ds = Displays();
  return ds[NearestDisplayIndex(ds, p)];
}

Point PointerPosition() { return PixelsToUnits(Displays(), PointerPositionPx()); }

}  // namespace vantrel::gui
