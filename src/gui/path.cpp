/*
 * Turns vector shapes into pixel coverage in stages. A path is a list of verbs with a parallel
 * list of points, and quadratics, arcs, circles and rectangles are reduced to moves, lines, cubics
 * and closes as they are added. Flatten transforms those into polylines, StrokePolylines can widen
 * the polylines into many overlapping polygons, and RasterizePolygons sums signed edge
 * contributions into a mask. Winding matters throughout: areas wound the same way add up and are
 * capped at full coverage, while opposite windings cancel.
 */
#include "gui/path.h"

#include <cmath>
#include <numbers>

namespace vantrel::gui {

// Takes the longer of the vectors (a, b) and (c, d). This equals the largest stretch when the two
// are perpendicular and is a lower bound on it otherwise.
float Affine::MaxScale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }

void Path::MoveTo(Point p) {
  // Verbs and points stay in step: a move or line owns one point, a cubic three, a close none.
  // Flatten relies on these counts to walk the points.
  verbs_.push_back(Verb::kMove);
  pts_.push_back(p);
  cur_ = start_ = p;
}

void Path::LineTo(Point p) {
  // A path that starts with a line gets a move to the current point first, because Flatten opens a
  // polyline only on a move.
  if (verbs_.empty()) {
    MoveTo(cur_);
  }
  verbs_.push_back(Verb::kLine);
  pts_.push_back(p);
  cur_ = p;
}

void Path::QuadTo(Point c, Point p) {
  // Raises the quadratic to an identical cubic by placing each handle two thirds of the way
  // towards c. From (0,0) with c = (3,3) and p = (6,0), the handles are (2,2) and (4,2).
  Point c1{cur_.x + 2.f / 3.f * (c.x - cur_.x), cur_.y + 2.f / 3.f * (c.y - cur_.y)};
  Point c2{p.x + 2.f / 3.f * (c.x - p.x), p.y + 2.f / 3.f * (c.y - p.y)};
  CubicTo(c1, c2, p);
}

void Path::CubicTo(Point c1, Point c2, Point p) {
  if (verbs_.empty()) {
    MoveTo(cur_);
  }
  verbs_.push_back(Verb::kCubic);
  pts_.push_back(c1);
  pts_.push_back(c2);
  pts_.push_back(p);
  cur_ = p;
}

void Path::Close() {
  // Closing an empty path or closing twice in a row adds nothing, so a close verb never comes
  // first.
  if (verbs_.empty() || verbs_.back() == Verb::kClose) {
    return;
  }
  verbs_.push_back(Verb::kClose);
  cur_ = start_;
}

void Path::AddCircle(Point c, float r) {
  // Four cubic quarters; k is the usual circle approximation constant.
  const float k = 0.5522847f * r;
  // Runs from the right through the smaller-y side to the left and back, which is the opposite
  // winding to AddRect with positive sizes. A circle inside a rectangle of the same path therefore
  // fills as a hole.
  MoveTo({c.x + r, c.y});
  CubicTo({c.x + r, c.y - k}, {c.x + k, c.y - r}, {c.x, c.y - r});
  CubicTo({c.x - k, c.y - r}, {c.x - r, c.y - k}, {c.x - r, c.y});
  CubicTo({c.x - r, c.y + k}, {c.x - k, c.y + r}, {c.x, c.y + r});
  CubicTo({c.x + k, c.y + r}, {c.x + r, c.y + k}, {c.x + r, c.y});
  Close();
}

void Path::AddRect(const Rect& r) {
  MoveTo({r.x, r.y});
  LineTo({r.right(), r.y});
  LineTo({r.right(), r.bottom()});
  LineTo({r.x, r.bottom()});
  Close();
}

// Endpoint to centre parametrisation of an SVG arc, then one cubic per quarter turn at most.
void Path::ArcTo(float rx, float ry, float rotation_deg, bool large_arc, bool sweep, Point p) {
  Point p0 = cur_;
  if (p0.x == p.x && p0.y == p.y) {
    return;
  }
  rx = std::fabs(rx), ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    LineTo(p);
    return;
  }
  const double phi = rotation_deg * std::numbers::pi / 180.0;
  const double cphi = std::cos(phi), sphi = std::sin(phi);
  const double dx = (p0.x - p.x) / 2.0, dy = (p0.y - p.y) / 2.0;
  const double x1 = cphi * dx + sphi * dy, y1 = -sphi * dx + cphi * dy;
  double rxs = rx, rys = ry;
  double lambda = (x1 * x1) / (rxs * rxs) + (y1 * y1) / (rys * rys);
  // Radii too small to reach both ends grow by the same factor until they just do. From (0,0) to
  // (4,0) with radii of 1, lambda is 4 and both radii become 2.
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rxs *= s, rys *= s;
  }
  double num = rxs * rxs * rys * rys - rxs * rxs * y1 * y1 - rys * rys * x1 * x1;
  double den = rxs * rxs * y1 * y1 + rys * rys * x1 * x1;
  // After the radii have grown, num is zero in theory and may round below it, so it is held at
  // zero before the root.
  double coef = (den == 0) ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses of this size pass through both points; the sign picks the centre that matches the
  // two flags.
  if (large_arc == sweep) {
    coef = -coef;
  }
  const double cxp = coef * rxs * y1 / rys, cyp = -coef * rys * x1 / rxs;
  const double cx = cphi * cxp - sphi * cyp + (p0.x + p.x) / 2.0;
  const double cy = sphi * cxp + cphi * cyp + (p0.y + p.y) / 2.0;
  // Signed angle from u to v, within half a turn either way; the checks on dt below then add or
  // subtract a full turn to match the sweep direction.
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  double t1 = angle(1, 0, (x1 - cxp) / rxs, (y1 - cyp) / rys);
  double dt = angle((x1 - cxp) / rxs, (y1 - cyp) / rys, (-x1 - cxp) / rxs, (-y1 - cyp) / rys);
  if (!sweep && dt > 0) {
    dt -= 2 * std::numbers::pi;
  }
  if (sweep && dt < 0) {
    dt += 2 * std::numbers::pi;
  }
  // At most a full turn, four quarters; an arc whose angle is not a number (radii of 1e100, say) gets
  // one segment instead of a conversion that is undefined.
  const double quarters = std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9);
  const int segs = quarters >= 4 ? 4 : quarters >= 1 ? static_cast<int>(quarters) : 1;
  const double step = dt / segs;
  // Handle length for a unit circle. A quarter turn gives 4/3 · tan(22.5°) ≈ 0.5523, as in
  // AddCircle; a negative step gives a negative k, which turns the handles round for the other
  // direction.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto pt = [&](double ox, double oy) -> Point {
    double ex = rxs * ox, ey = rys * oy;
    return {static_cast<float>(cphi * ex - sphi * ey + cx), static_cast<float>(sphi * ex + cphi * ey + cy)};
  };
  for (int i = 0; i < segs; ++i) {
    double a = t1 + i * step, b = a + step;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    Point c1 = pt(ca - k * sa, sa + k * ca);
    Point c2 = pt(cb + k * sb, sb - k * cb);
    // The last piece ends on p itself, so rounding in the trigonometry cannot leave a gap before
    // the next segment.
    Point e = (i == segs - 1) ? p : pt(cb, sb);
    CubicTo(c1, c2, e);
  }
}

// Points are transformed before curves are split, so the tolerance is measured in the output space
// of m and a larger scale yields more segments.
std::vector<Polyline> Path::Flatten(const Affine& m, float tolerance) const {
  std::vector<Polyline> out;
  std::size_t pi = 0;
  Point last{};
  for (Verb v : verbs_) {
    switch (v) {
      case Verb::kMove:
        out.push_back({});
        last = m.Apply(pts_[pi++]);
        out.back().points.push_back(last);
        break;
      case Verb::kLine:
        last = m.Apply(pts_[pi++]);
        out.back().points.push_back(last);
        break;
      case Verb::kCubic: {
        Point p0 = last, p1 = m.Apply(pts_[pi]), p2 = m.Apply(pts_[pi + 1]), p3 = m.Apply(pts_[pi + 2]);
        pi += 3;
        // Segment count from the second differences of the control polygon.
        float ddx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
        float ddy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
        float dd = std::hypot(ddx, ddy);
        // Compared as a float first: far-off control points give counts no int holds (and NaN, one).
        const float segs = std::ceil(std::sqrt(dd * 0.75f / tolerance));
        const int n = segs >= 100.f ? 100 : segs >= 1.f ? static_cast<int>(segs) : 1;
        // Starts at 1 because the curve's first point is already the polyline's last.
        for (int i = 1; i <= n; ++i) {
          float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
          float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
          out.back().points.push_back(
              {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
        }
        last = p3;
        break;
      }
      case Verb::kClose:
        if (!out.empty()) {
          // Only the flag records the closing edge; no point is repeated. StrokePolylines and
          // RasterizePolygons each add that edge themselves.
          out.back().closed = true;
          last = out.back().points.front();
        }
        break;
    }
  }
  return out;
}

namespace {

float SignedArea(const std::vector<Point>& p) {
  float a = 0;
  for (std::size_t i = 0, n = p.size(); i < n; ++i) {
    const Point& u = p[i];
    const Point& v = p[(i + 1) % n];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// Gives each stroke piece a non-negative signed area, so overlapping pieces add in the rasterizer
// instead of cancelling.
void Orient(std::vector<Point>& p) {
  if (SignedArea(p) < 0) {
    std::reverse(p.begin(), p.end());
  }
}

Polyline Disc(Point c, float r) {
  Polyline d;
  d.closed = true;
  // Sides grow with the radius within limits: r = 1 gives 8, r = 5 gives 20, r = 20 gives 64.
  int n = std::clamp(static_cast<int>(r * 4), 8, 64);
  for (int i = 0; i < n; ++i) {
    float t = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    d.points.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  Orient(d.points);
  return d;
}

}  // namespace

// Builds a stroke as one quad per segment plus discs, leaving the overlaps for the rasterizer to
// cap. The width is in the same space as the points, so any scaling must already be applied to it.
std::vector<Polyline> StrokePolylines(const std::vector<Polyline>& lines, float width) {
  std::vector<Polyline> out;
  const float hw = width / 2;
  for (const Polyline& l : lines) {
    std::vector<Point> pts;
    for (const Point& p : l.points) {
      // Drops points that nearly coincide with the last one kept, since a segment's length is a
      // divisor below.
      if (pts.empty() || std::hypot(p.x - pts.back().x, p.y - pts.back().y) > 1e-4f) {
        pts.push_back(p);
      }
    }
    if (l.closed && pts.size() > 1) {
      pts.push_back(pts.front());
    }
    // A polyline reduced to one point becomes a round dot as wide as the stroke.
    if (pts.size() == 1) {
      out.push_back(Disc(pts[0], hw));
      continue;
    }
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      Point a = pts[i], b = pts[i + 1];
      float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      // The segment's normal, scaled to half the width. A closing point equal to the last point
      // makes len zero and the corners NaN; RasterizePolygons skips such edges, so its finite
      // check is needed here.
      float nx = -dy / len * hw, ny = dx / len * hw;
      Polyline q;
      q.closed = true;
      q.points = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
      Orient(q.points);
      out.push_back(std::move(q));
    }
    // Round joins and caps: a disc at every vertex.
    for (const Point& p : pts) {
      out.push_back(Disc(p, hw));
    }
  }
  return out;
}

// Cells are matched by index and the boxes are not compared, so both masks need the same box for
// cells to mean the same pixel.
void CoverageMask::Max(const CoverageMask& o) {
  for (std::size_t i = 0; i < cov.size() && i < o.cov.size(); ++i) {
    cov[i] = std::max(cov[i], o.cov[i]);
  }
}

// Each edge stores, per row, how much it changes the coverage from one column to the next; a
// running sum along the row then gives the coverage. The mask is returned without a box or cells
// when there is nothing finite to draw or the clip excludes it.
CoverageMask RasterizePolygons(const std::vector<Polyline>& polys, const IRect& clip) {
  CoverageMask m;
  float minx = 1e30f, miny = 1e30f, maxx = -1e30f, maxy = -1e30f;
  // Points that are not finite (a stroke of a degenerate curve, say) take no part: their edges are
  // skipped below, and an infinite bound could not be turned into pixels.
  auto finite = [](Point q) { return std::isfinite(q.x) && std::isfinite(q.y); };
  for (const Polyline& p : polys) {
    for (const Point& q : p.points) {
      if (!finite(q)) {
        continue;
      }
      minx = std::min(minx, q.x), miny = std::min(miny, q.y);
      maxx = std::max(maxx, q.x), maxy = std::max(maxy, q.y);
    }
  }
  if (minx > maxx) {
    return m;
  }
  // Bounds far outside any clip are held where an int can take them.
  auto px = [](float v) { return static_cast<int>(std::clamp(v, -1e9f, 1e9f)); };
  IRect box{px(std::floor(minx)), px(std::floor(miny)), px(std::ceil(maxx)) + 1, px(std::ceil(maxy)) + 1};
  box = box.Intersect(clip);
  if (box.empty()) {
    return m;
  }
  m.box = box;
  // Two spare columns per row: an edge clamped to the right border writes to columns w and w + 1,
  // which must not spill into the next row.
  const int w = box.width(), h = box.height(), stride = w + 2;
  std::vector<float> acc(static_cast<std::size_t>(stride) * h + 2, 0.f);
  const float left = static_cast<float>(box.x0), top = static_cast<float>(box.y0), fh = static_cast<float>(h);
  auto line = [&](Point p0, Point p1) {
    if (!finite(p0) || !finite(p1)) {
      return;
    }
    float x0 = p0.x - left, y0 = p0.y - top, x1 = p1.x - left, y1 = p1.y - top;
    if (y0 == y1) {
      return;
    }
    float dir = 1;
    // Edges are walked towards larger y, and dir keeps the original direction as the sign of the
    // contribution.
    if (y0 > y1) {
      std::swap(x0, x1), std::swap(y0, y1);
      dir = -1;
    }
    if (y1 <= 0 || y0 >= fh) {
      return;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    float x = x0;
    // Cuts off the part above the box and moves x along the edge to where it enters row 0.
    if (y0 < 0) {
      x -= y0 * dxdy;
      y0 = 0;
    }
    const float yend = std::min(y1, fh);
    for (int y = static_cast<int>(y0); static_cast<float>(y) < yend; ++y) {
      float* row = acc.data() + static_cast<std::size_t>(y) * stride;
      float dy = std::min(static_cast<float>(y + 1), yend) - std::max(static_cast<float>(y), y0);
      float xnext = x + dxdy * dy;
      float d = dy * dir;
      // Clamping keeps the effect of edges beyond the sides: one to the left still counts in full
      // from column 0, while one to the right lands in column w, which the final sum never reads.
      float xa = std::clamp(std::min(x, xnext), 0.f, static_cast<float>(w));
      float xb = std::clamp(std::max(x, xnext), 0.f, static_cast<float>(w));
      float xaf = std::floor(xa);
      int xai = static_cast<int>(xaf);
      float xbc = std::ceil(xb);
      int xbi = static_cast<int>(xbc);
      // The edge stays within one pixel column, so its share splits by mean position. For d = 1
      // and x from 2.25 to 2.75, columns 2 and 3 get 0.5 each, and the running sum reads 0.5, then
      // 1.
      if (xbi <= xai + 1) {
        float xmf = 0.5f * (xa + xb) - xaf;
        row[xai] += d - d * xmf;
        row[xai + 1] += d * xmf;
      } else {
        // The edge crosses several columns; the shares still add up to d. For d = 1 and x from 0.5
        // to 2.5 they are 0.0625, 0.4375, 0.4375 and 0.0625, so the running sum climbs to 1.
        float s = 1.f / (xb - xa);
        float x0f = xa - xaf;
        float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
        float x1f = xb - xbc + 1;
        float am = 0.5f * s * x1f * x1f;
        row[xai] += d * a0;
        if (xbi == xai + 2) {
          row[xai + 1] += d * (1 - a0 - am);
        } else {
          float a1 = s * (1.5f - x0f);
          row[xai + 1] += d * (a1 - a0);
          for (int xi = xai + 2; xi < xbi - 1; ++xi) {
            row[xi] += d * s;
          }
          float a2 = a1 + static_cast<float>(xbi - xai - 3) * s;
          row[xbi - 1] += d * (1 - a2 - am);
        }
        row[xbi] += d * am;
      }
      x = xnext;
    }
  };
  for (const Polyline& p : polys) {
    const auto& pts = p.points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      line(pts[i], pts[i + 1]);
    }
    if (pts.size() > 2) {
      line(pts.back(), pts.front());  // fills are always closed
    }
  }
  m.cov.assign(static_cast<std::size_t>(w) * h, 0.f);
  for (int y = 0; y < h; ++y) {
    const float* row = acc.data() + static_cast<std::size_t>(y) * stride;
    float* out = m.cov.data() + static_cast<std::size_t>(y) * w;
    float s = 0;
    for (int x = 0; x < w; ++x) {
      s += row[x];
      // The absolute value lets either winding fill, and the cap turns a sum of 2 from overlapping
      // stroke pieces into full coverage.
      out[x] = std::min(1.f, std::fabs(s));
    }
  }
  return m;
}

}  // namespace vantrel::gui
