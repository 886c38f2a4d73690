// Vector paths and their rasterisation: a `Path` of move/line/cubic commands in any coordinate space,
// flattening through an affine transform, a stroker with round caps and joins, and an anti-aliased
// coverage rasteriser (signed-area accumulation per scanline). Values only; any thread.
#pragma once

#include <vector>

#include "gui/geometry.h"

namespace vantrel::gui {

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point Apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  static Affine ScaleTranslate(float s, float tx, float ty) { return {s, 0, 0, s, tx, ty}; }
  float MaxScale() const;
};

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

class Path {
 public:
  void MoveTo(Point p);
  void LineTo(Point p);
  void QuadTo(Point c, Point p);
  void CubicTo(Point c1, Point c2, Point p);
  // An elliptical arc as in SVG path data (radii, x-axis rotation in degrees, flags, end point).
  void ArcTo(float rx, float ry, float rotation_deg, bool large_arc, bool sweep, Point p);
  void Close();
  // A circle as one closed contour (counter-clockwise on screen when `ccw`).
  void AddCircle(Point c, float r);
  void AddRect(const Rect& r);

  bool empty() const { return verbs_.empty(); }
  Point current() const { return cur_; }
  // The contours as polylines after `m`; curves are split so that no chord strays more than
  // `tolerance` (device units) from the curve.
  std::vector<Polyline> Flatten(const Affine& m, float tolerance = 0.2f) const;

 private:
  enum class Verb : unsigned char { kMove, kLine, kCubic, kClose };
  std::vector<Verb> verbs_;
  std::vector<Point> pts_;
  Point cur_{};
  Point start_{};
};

// Outlines of a stroke of `width` along the polylines, with round caps and joins, as polygons that all
// wind the same way (their union is the stroke).
std::vector<Polyline> StrokePolylines(const std::vector<Polyline>& lines, float width);

// Anti-aliased coverage of polygons (non-zero fill, overlapping parts clamped to full), limited to
// `clip`. Coverage values are 0..1, one float per pixel of `box`.
struct CoverageMask {
  IRect box;
  std::vector<float> cov;
  float At(int x, int y) const {
    if (x < box.x0 || y < box.y0 || x >= box.x1 || y >= box.y1) {
      return 0;
    }
    return cov[static_cast<std::size_t>(y - box.y0) * box.width() + (x - box.x0)];
  }
  // Keeps the larger coverage of both per pixel (masks must share the box).
  void Max(const CoverageMask& o);
};
CoverageMask RasterizePolygons(const std::vector<Polyline>& polys, const IRect& clip);

}  // namespace vantrel::gui
