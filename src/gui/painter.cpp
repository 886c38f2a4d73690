/*
 * Draws shapes, masks, bitmaps and blurred backdrops into a bitmap of premultiplied pixels with
 * alpha in the top byte. Shapes become one row of float coverage at a time; Compose multiplies the
 * clips into that row and blends the paint through it. Coordinates arrive in logical units and are
 * scaled to device pixels on entry, except in BlendAlpha8, which takes device pixels. The clip
 * stack yields bound_, the pixel box that limits the loops, and active_, the clips that need work
 * per pixel. The scratch row row_ is shared by the drawing methods, so one painter serves one call
 * at a time.
 */
#include "gui/painter.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "gui/box_blur.h"

namespace vantrel::gui {
namespace {

// Scales four channels with two multiplies. The masks leave 16 bits for each 8-bit channel, and
// 255 * 256 = 65280 still fits, so no product runs into its neighbour. With s = 256 the pixel
// comes back unchanged. The alpha and green products already lie in their final bytes and need no
// shift back.
inline std::uint32_t Mul(std::uint32_t px, std::uint32_t s) {  // s in 0..256
  std::uint32_t rb = (((px & 0x00FF00FFu) * s) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = (((px >> 8) & 0x00FF00FFu) * s) & 0xFF00FF00u;
  return rb | ag;
}

// Rounds half up. Only for values that are never negative (coverage, alpha, table positions), where it
// is exact and costs one add in the per-pixel loops, unlike a call to lround.
inline std::uint32_t RoundHalfUp(float v) {
  return static_cast<std::uint32_t>(v + 0.5f);  // NOLINT(bugprone-incorrect-roundings): v >= 0
}

// Source-over for premultiplied pixels. While no channel of src exceeds its alpha, the bytes
// cannot overflow: with alpha 128 and a white dst, 128 + (255 * 128 >> 8) = 255. An opaque src
// leaves dst a weight of 1, which Mul truncates to 0.
inline std::uint32_t Over(std::uint32_t src, std::uint32_t dst) { return src + Mul(dst, 256 - (src >> 24)); }

// Linear mix of two premultiplied pixels, w in 0..256 (two channels per multiply).
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // The weights sum to 256, so a lane holds at most 65280 and cannot carry; w = 0 gives a and w =
  // 256 gives b.
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

// Mean of four premultiplied pixels, rounded.
inline std::uint32_t Average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  constexpr std::uint32_t kRbMask = 0x00FF00FFu;
  // Each lane holds up to 4 * 255 + 2 = 1022. The added 2 does the rounding: 1, 1, 1 and 0 make 3
  // + 2 = 5, and 5 >> 2 is 1. The mask removes the bits that the shift pushes down from the upper
  // lane.
  const std::uint32_t rb =
      (((a & kRbMask) + (b & kRbMask) + (c & kRbMask) + (d & kRbMask) + 0x00020002u) >> 2) & kRbMask;
  const std::uint32_t ag = ((((a >> 8) & kRbMask) + ((b >> 8) & kRbMask) + ((c >> 8) & kRbMask) +
                             ((d >> 8) & kRbMask) + 0x00020002u) >>
                            2) &
                           kRbMask;
  return rb | (ag << 8);
}

// a and b are the upper pair, c and d the lower; wx weighs the right pixel of each pair and wy the
// lower row.
inline std::uint32_t Bilinear(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                              std::uint32_t wx, std::uint32_t wy) {
  return Lerp(Lerp(a, b, wx), Lerp(c, d, wx), wy);
}

// Blends one colour over a row of pixels with per-pixel coverage.
void BlendSpan(std::uint32_t* dst, const float* cov, int n, std::uint32_t color) {
  // Coverage from 0.998 counts as full and up to 0.002 as none, which absorbs float error in the
  // shape maths. An opaque colour can then replace the pixel without reading it.
  if ((color >> 24) == 255) {
    for (int i = 0; i < n; ++i) {
      const float c = cov[i];
      if (c >= 0.998f) {
        dst[i] = color;
      } else if (c > 0.002f) {
        // Coverage 0.5 becomes 128 on Mul's scale. Scaling the premultiplied colour scales its
        // alpha as well, so Over leaves the right share to the pixel beneath.
        dst[i] = Over(Mul(color, RoundHalfUp(c * 256.f)), dst[i]);
      }
    }
    return;
  }
  const std::uint32_t inv = 256 - (color >> 24);
  for (int i = 0; i < n; ++i) {
    const float c = cov[i];
    if (c >= 0.998f) {
      dst[i] = color + Mul(dst[i], inv);
    } else if (c > 0.002f) {
      dst[i] = Over(Mul(color, RoundHalfUp(c * 256.f)), dst[i]);
    }
  }
}

// 256-entry premultiplied colour table of a gradient's stops.
void BuildLut(const std::vector<GradientStop>& stops, std::uint32_t* lut) {
  if (stops.empty()) {
    std::fill(lut, lut + 256, 0u);
    return;
  }
  for (int i = 0; i < 256; ++i) {
    float t = static_cast<float>(i) / 255.f;
    std::size_t k = 0;
    // Finds the first stop at or beyond t, so stops must be sorted by offset. Before the first
    // stop and after the last, the end colours are held. Two stops at the same offset make a hard
    // edge: entries up to it blend towards the first of the two, later ones start from the second.
    while (k < stops.size() && stops[k].offset < t) {
      ++k;
    }
    Color c;
    if (k == 0) {
      c = stops.front().color;
    } else if (k == stops.size()) {
      c = stops.back().color;
    } else {
      const GradientStop& a = stops[k - 1];
      const GradientStop& b = stops[k];
      float span = b.offset - a.offset;
      float f = span <= 0 ? 1.f : (t - a.offset) / span;
      // Interpolate in premultiplied space so that fading to transparent keeps the hue.
      float aa = static_cast<float>(a.color.a) / 255.f, ba = static_cast<float>(b.color.a) / 255.f;
      float alpha = aa + (ba - aa) * f;
      auto ch = [&](float x, float y) { return x * aa + (y * ba - x * aa) * f; };
      float r = ch(a.color.r, b.color.r), g = ch(a.color.g, b.color.g), bl = ch(a.color.b, b.color.b);
      // Opaque white fading to transparent gives alpha 127.5 at the midpoint, rounded to 128, and
      // the same 128 in each colour channel.
      std::uint32_t alpha8 = RoundHalfUp(alpha * 255);
      // Alpha and colour are rounded separately, so a channel could end one above alpha; the cap
      // keeps the pixel validly premultiplied, which Over relies on to stay within a byte.
      auto cl = [alpha8](float v) { return std::min<std::uint32_t>(alpha8, RoundHalfUp(v)); };
      lut[i] = (alpha8 << 24) | (cl(r) << 16) | (cl(g) << 8) | cl(bl);
      continue;
    }
    lut[i] = Premultiply(c);
  }
}

void RRectRowFn(const void* ctx, int y, int x0, int x1, float* cov) {
  RRectRow(*static_cast<const RRect*>(ctx), y, x0, x1, cov, false);
}

struct Ring {
  RRect outer, inner;
};

// Coverage of an outline is the outer shape's minus the inner one's, which keeps both edges
// antialiased. The second row lives in a buffer per thread that keeps its capacity between calls.
void RingRowFn(const void* ctx, int y, int x0, int x1, float* cov) {
  const Ring& r = *static_cast<const Ring*>(ctx);
  RRectRow(r.outer, y, x0, x1, cov, false);
  thread_local std::vector<float> tmp;
  tmp.resize(static_cast<std::size_t>(x1 - x0));
  RRectRow(r.inner, y, x0, x1, tmp.data(), false);
  for (int i = 0; i < x1 - x0; ++i) {
    cov[i] = std::max(0.f, cov[i] - tmp[i]);
  }
}

void MaskRowFn(const void* ctx, int y, int x0, int x1, float* cov) {
  const CoverageMask& m = *static_cast<const CoverageMask*>(ctx);
  // The mask is stored row by row from its own corner: with a box at x 10, y 5 and width 20, row 7
  // from x 13 starts at 2 * 20 + 3 = 43. The requested span must lie inside the box, as nothing is
  // checked here.
  const float* src = m.cov.data() + static_cast<std::size_t>(y - m.box.y0) * m.box.width() + (x0 - m.box.x0);
  std::memcpy(cov, src, sizeof(float) * static_cast<std::size_t>(x1 - x0));
}

// Rounds outwards, so partly covered edge pixels are included: 1.2 to 3.5 gives 1 to 4, the end
// being exclusive.
IRect Outer(const RRect& r) {
  return {static_cast<int>(std::floor(r.x0)), static_cast<int>(std::floor(r.y0)),
          static_cast<int>(std::ceil(r.x1)), static_cast<int>(std::ceil(r.y1))};
}

}  // namespace

// Computes the coverage of pixels x0 up to but excluding x1 in row y. With multiply set, the
// result scales what cov already holds, which is how a clip is applied to a shape. Rows whose
// centre lies in a corner band measure the distance to the corner circle; the others need only the
// overlap with the sides.
void RRectRow(const RRect& r, int y, int x0, int x1, float* cov, bool multiply) {
  const int n = x1 - x0;
  // The part of the row's height inside the shape: a top edge at 3.25 gives row 3 a value of 0.75.
  const float vc = std::min(static_cast<float>(y) + 1.f, r.y1) - std::max(static_cast<float>(y), r.y0);
  // Zero is the right result in both modes, since multiplying by no coverage also gives zero.
  if (vc <= 0) {
    std::fill(cov, cov + n, 0.f);
    return;
  }
  // Limited to half the shorter side, so an oversized radius gives a pill and the corner circles
  // do not overlap.
  const float rad = std::min({r.r, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2});
  const float yc = static_cast<float>(y) + 0.5f;
  const bool band = rad > 0 && (yc < r.y0 + rad || yc > r.y1 - rad);
  auto put = [&](int i, float c) {
    if (multiply) {
      cov[i] *= c;
    } else {
      cov[i] = c;
    }
  };
  if (band) {
    const float cy = yc < r.y0 + rad ? r.y0 + rad : r.y1 - rad;
    const float dy = std::fabs(yc - cy);
    // Between the corner centres the nearest point of the edge is straight above or below, so dy
    // alone gives the distance and one value serves the whole stretch.
    const float mid = std::min(vc, std::clamp(rad - dy + 0.5f, 0.f, 1.f));
    auto corner = [&](int i) {
      const float px = static_cast<float>(x0 + i);
      float hc = std::min(px + 1, r.x1) - std::max(px, r.x0);
      float c = std::clamp(hc, 0.f, 1.f) * vc;
      const float xc = px + 0.5f;
      // Horizontal distance beyond the nearer corner centre, or 0 between the two centres.
      float dx = xc < r.x0 + rad ? r.x0 + rad - xc : (xc > r.x1 - rad ? xc - (r.x1 - rad) : 0.f);
      if (dx > 0) {
        float d = std::sqrt(dx * dx + dy * dy);
        // The ramp is one pixel wide: a pixel centre on the arc gets 0.5, half a pixel farther in
        // gets 1 and half a pixel farther out gets 0. The minimum keeps the partial coverage of a
        // straight side where that is smaller.
        c = std::min(c, std::clamp(rad - d + 0.5f, 0.f, 1.f));
      } else {
        c = std::min(c, mid);
      }
      put(i, c);
    };
    // Only the pixels left of the left corner centre and right of the right one need the circle; the
    // part between has one value for the whole row.
    const int a = std::clamp(static_cast<int>(std::ceil(r.x0 + rad - 0.5f)) + 1 - x0, 0, n);
    // Bounded below by a, because in a pill the two corner centres meet and the margins would
    // otherwise put b before a.
    const int b = std::clamp(static_cast<int>(std::floor(r.x1 - rad - 0.5f)) - 1 - x0, a, n);
    // Inside the corner regions, only pixels within a pixel of the arc need the distance; those
    // farther out are empty and those farther in take the row's value.
    const float ex = std::sqrt(std::max(0.f, rad * rad - dy * dy));
    // Where the circle crosses the row's centre line: with a radius of 10 and dy of 6, ex is 8 and
    // the arc lies 2 pixels in from each side.
    const float left_arc = r.x0 + rad - ex, right_arc = r.x1 - rad + ex;
    auto span = [&](int from, int to, float v) {
      if (multiply) {
        // Multiplying by 1 changes nothing, so a fully covered stretch costs no loop.
        if (v < 1) {
          for (int i = from; i < to; ++i) {
            cov[i] *= v;
          }
        }
      } else {
        std::fill(cov + from, cov + to, v);
      }
    };
    // Splits the row into empty, left arc, middle, right arc and empty. Each limit is clamped to
    // the one before, so the parts cover 0 to n once and in order, even when the requested span
    // starts inside a corner. An arc at 2 with x0 = 0 gives l0 = 0 and l1 = 4, so four pixels are
    // measured.
    const int l0 = std::clamp(static_cast<int>(std::floor(left_arc - 1.5f)) - x0, 0, a);
    const int l1 = std::clamp(static_cast<int>(std::ceil(left_arc + 1.5f)) - x0, l0, a);
    span(0, l0, 0.f);
    for (int i = l0; i < l1; ++i) {
      corner(i);
    }
    span(l1, b, mid);
    const int r0 = std::clamp(static_cast<int>(std::floor(right_arc - 1.5f)) - x0, b, n);
    const int r1 = std::clamp(static_cast<int>(std::ceil(right_arc + 1.5f)) - x0, r0, n);
    span(b, r0, mid);
    for (int i = r0; i < r1; ++i) {
      corner(i);
    }
    span(r1, n, 0.f);
    return;
  }
  // A plain row: partial pixels only at both ends.
  const int a = static_cast<int>(std::ceil(r.x0)), b = static_cast<int>(std::floor(r.x1));
  // A clip that wholly covers this span would multiply by 1 throughout, so the coverage can stay
  // as it is.
  if (multiply && vc >= 1 && x0 >= a && x1 <= b) {
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int px = x0 + i;
    float c;
    if (px >= a && px + 1 <= b) {
      c = vc;
    } else {
      // A pixel cut by a side gets its covered width: a left side at 2.3 leaves pixel 2 with 0.7.
      // The clamp turns the negative overlap of pixels outside into 0.
      c = std::clamp(std::min(static_cast<float>(px) + 1.f, r.x1) - std::max(static_cast<float>(px), r.x0),
                     0.f, 1.f) *
          vc;
    }
    put(i, c);
  }
}

// Keeps a pointer, so the bitmap must outlive the painter. Its size is read here and at clip
// changes; a resize in between would leave bound_ stale.
Painter::Painter(Bitmap& target, float scale) : target_(&target), scale_(scale) { RecomputeBound(); }

// Edges are not rounded to whole pixels; a fractional position shows as partial coverage instead
// of moving the shape.
RRect Painter::ToDevice(const Rect& r, float radius) const {
  return {r.x * scale_, r.y * scale_, (r.x + r.w) * scale_, (r.y + r.h) * scale_, radius * scale_};
}

// Starts again from the bitmap's area, because an intersection cannot be undone when a clip is
// popped. The result keeps the pixel loops inside the bitmap; fractional edges and rounded corners
// are left to ApplyClips.
void Painter::RecomputeBound() {
  bound_ = target_->bounds();
  for (const RRect& c : clips_) {
    bound_ = bound_.Intersect(Outer(c));
  }
}

void Painter::PushClip(const Rect& r, float radius) {
  // Growing the vector may move its elements, and active_ holds pointers to them, so a drawing
  // method must call SelectClips before it applies clips.
  clips_.push_back(ToDevice(r, radius));
  RecomputeBound();
}

void Painter::PopClip() {
  if (!clips_.empty()) {
    clips_.pop_back();
  }
  RecomputeBound();
}

namespace {
// True when rounded rectangle `a` lies inside `b`: its box is inside and its corners are at least as
// round, so clipping `a` by `b` changes nothing.
bool Inside(const RRect& a, const RRect& b) {
  constexpr float kEps = 1e-3f;
  if (a.x0 < b.x0 - kEps || a.y0 < b.y0 - kEps || a.x1 > b.x1 + kEps || a.y1 > b.y1 + kEps) {
    return false;
  }
  // Capped in the same way as in RRectRow, so the radii compared are those actually drawn.
  const float ra = std::min({a.r, (a.x1 - a.x0) / 2, (a.y1 - a.y0) / 2});
  const float rb = std::min({b.r, (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2});
  if (ra >= rb - kEps) {
    return true;
  }
  // Otherwise the box must keep clear of b's rounded corners on one axis.
  return (a.y0 >= b.y0 + rb - kEps && a.y1 <= b.y1 - rb + kEps) ||
         (a.x0 >= b.x0 + rb - kEps && a.x1 <= b.x1 - rb + kEps);
}
}  // namespace

// Picks the clips that can still change the result. One that contains the shape is left out, and
// so is one that contains a clip already picked, such as a second push of the same rectangle. A
// null shape leaves only the second test.
void Painter::SelectClips(const RRect* shape) {
  active_.clear();
  for (const RRect& c : clips_) {
    if (shape != nullptr && Inside(*shape, c)) {
      continue;
    }
    bool dup = false;
    for (const RRect* k : active_) {
      dup |= Inside(*k, c);
    }
    if (!dup) {
      active_.push_back(&c);
    }
  }
}

void Painter::ApplyClips(int y, int x0, int x1, float* cov) const {
  for (const RRect* c : active_) {
    RRectRow(*c, y, x0, x1, cov, true);
  }
}

// Overwrites instead of blending, so a translucent colour replaces what was there. With clips
// pushed it fills the box bound_, without coverage per pixel.
void Painter::Clear(Color c) {
  std::uint32_t v = Premultiply(c);
  if (clips_.empty()) {
    target_->Clear(v);
    return;
  }
  for (int y = bound_.y0; y < bound_.y1; ++y) {
    std::uint32_t* row = target_->row(y);
    for (int x = bound_.x0; x < bound_.x1; ++x) {
      row[x] = v;
    }
  }
}

// ctx goes to fn as it is. paint_box is in logical units and places linear gradients only. shape,
// when given, must enclose all that fn covers, because clips containing it are skipped.
void Painter::Compose(IRect box, const void* ctx, RowFn fn, const Paint& paint, const Rect& paint_box,
                      const RRect* shape) {
  box = box.Intersect(bound_);
  if (box.empty()) {
    return;
  }
  SelectClips(shape);

  std::uint32_t lut[256];
  std::uint32_t solid = 0;
  // Gradient parameter t = (px * gx + py * gy + g0), per device pixel centre.
  float gx = 0, gy = 0, g0 = 0, cx = 0, cy = 0, inv_r = 0;
  const std::uint32_t* radial_sq = nullptr;
  if (paint.kind == Paint::Kind::kSolid) {
    solid = Premultiply(paint.color);
    if ((solid >> 24) == 0) {
      return;
    }
  } else {
    // Gradients repeat from frame to frame: keep the last few colour tables.
    struct LutEntry {
      std::vector<GradientStop> stops;
      std::uint32_t lut[256];
      std::vector<std::uint32_t> by_square;  // radial: colour by squared distance, 1024 steps
    };
    // Shared by the painters of one thread, so no lock is needed. Entries are found by comparing
    // the stops by value.
    thread_local std::vector<LutEntry> luts;
    auto same = [](const std::vector<GradientStop>& a, const std::vector<GradientStop>& b) {
      if (a.size() != b.size()) {
        return false;
      }
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].offset != b[i].offset || !(a[i].color == b[i].color)) {
          return false;
        }
      }
      return true;
    };
    const LutEntry* found = nullptr;
    for (const LutEntry& e : luts) {
      if (same(e.stops, paint.stops)) {
        found = &e;
      }
    }
    if (found == nullptr) {
      // Holds at most 16 tables and drops the one added first.
      if (luts.size() >= 16) {
        luts.erase(luts.begin());
      }
      luts.push_back({paint.stops, {}});
      BuildLut(paint.stops, luts.back().lut);
      // Taken after push_back, which may move the entries.
      found = &luts.back();
    }
    std::memcpy(lut, found->lut, sizeof lut);
    // Built when these stops are first used radially, then kept. Looking up by squared distance
    // saves a square root per pixel: entry 256 stands for a squared distance of 0.25, so a
    // distance of 0.5, and takes table colour 128.
    if (paint.kind == Paint::Kind::kRadial && found->by_square.empty()) {
      auto& sq = const_cast<LutEntry*>(found)->by_square;
      // One more than 1024, because a squared distance just under 1 rounds to index 1024.
      sq.resize(1025);
      for (int i = 0; i <= 1024; ++i) {
        sq[i] = lut[RoundHalfUp(std::sqrt(static_cast<float>(i) / 1024.f) * 255.f)];
      }
    }
    radial_sq = paint.kind == Paint::Kind::kRadial ? found->by_square.data() : nullptr;
    if (paint.kind == Paint::Kind::kLinear) {
      const Rect pb = paint_box.Scaled(scale_);
      const float a = paint.angle_deg * std::numbers::pi_v<float> / 180.f;
      const float dx = std::sin(a), dy = -std::cos(a);  // 0° points up, 90° right
      // The gradient's length is the box's extent along its direction, so the end colours fall on
      // the outermost corners: a 100 × 100 box gives 100 at 90° and about 141 at 45°.
      const float len = std::fabs(pb.w * dx) + std::fabs(pb.h * dy);
      const float mx = pb.x + pb.w / 2, my = pb.y + pb.h / 2;
      // A paint box without extent leaves the factors at 0, so the shape takes the table's first
      // colour.
      if (len > 0) {
        gx = dx / len, gy = dy / len;
        // Puts t = 0.5 at the centre of the box. With 90° and a box from x = 20 to 120, gx is 0.01
        // and g0 is 0.5 - 0.7 = -0.2, so t runs from 0 at the left side to 1 at the right.
        g0 = 0.5f - (mx * gx + my * gy);
      }
    } else {
      cx = paint.center.x * scale_, cy = paint.center.y * scale_;
      // A radius of zero or less gives 0, which makes each distance 0 and paints the first colour
      // throughout.
      inv_r = paint.radius > 0 ? 1.f / (paint.radius * scale_) : 0.f;
    }
  }

  // A radial gradient that ends transparent paints nothing outside its circle.
  if (paint.kind == Paint::Kind::kRadial && inv_r > 0 && (lut[255] >> 24) == 0) {
    // The radius in device pixels, with one pixel of margin.
    const float rr = 1.f / inv_r + 1;
    box = box.Intersect({static_cast<int>(std::floor(cx - rr)), static_cast<int>(std::floor(cy - rr)),
                         static_cast<int>(std::ceil(cx + rr)), static_cast<int>(std::ceil(cy + rr))});
    if (box.empty()) {
      return;
    }
  }
  const int n = box.width();
  row_.resize(static_cast<std::size_t>(n));
  float* cov = row_.data();
  // Compared with a tolerance, because the sine of a float 180° is not exactly 0.
  const bool vertical = paint.kind == Paint::Kind::kLinear && std::fabs(gx) < 1e-9f;
  for (int y = box.y0; y < box.y1; ++y) {
    const float pyc = static_cast<float>(y) + 0.5f;
    std::uint32_t row_color = solid;
    if (vertical) {
      // A vertical gradient has one colour per row.
      int k = static_cast<int>(RoundHalfUp(std::clamp(pyc * gy + g0, 0.f, 1.f) * 255.f));
      row_color = lut[k];
      // Skips a fully transparent row before its coverage is computed.
      if ((row_color >> 24) == 0) {
        continue;
      }
    }
    fn(ctx, y, box.x0, box.x1, cov);
    ApplyClips(y, box.x0, box.x1, cov);
    std::uint32_t* dst = target_->row(y) + box.x0;
    if (paint.kind == Paint::Kind::kSolid || vertical) {
      BlendSpan(dst, cov, n, row_color);
      continue;
    }
    if (paint.kind == Paint::Kind::kLinear) {
      float t = (static_cast<float>(box.x0) + 0.5f) * gx + pyc * gy + g0;
      // t advances in the loop header, so skipping an uncovered pixel keeps it in step with i.
      for (int i = 0; i < n; ++i, t += gx) {
        float c = cov[i];
        if (c <= 0.002f) {
          continue;
        }
        std::uint32_t src = lut[RoundHalfUp(std::clamp(t, 0.f, 1.f) * 255.f)];
        if (c < 0.998f) {
          src = Mul(src, RoundHalfUp(c * 256.f));
        }
        dst[i] = Over(src, dst[i]);
      }
      continue;
    }
    // Distances are in units of the radius, which puts the circle's edge at a squared distance of
    // 1.
    const float dy = (pyc - cy) * inv_r;
    const float dy2 = dy * dy;
    float dx = (static_cast<float>(box.x0) + 0.5f - cx) * inv_r;
    for (int i = 0; i < n; ++i, dx += inv_r) {
      float c = cov[i];
      if (c <= 0.002f) {
        continue;
      }
      float t2 = dx * dx + dy2;
      // Testing for 1 first holds the last colour outside the circle and keeps the index within
      // the table.
      std::uint32_t src = t2 >= 1.f ? lut[255] : radial_sq[RoundHalfUp(t2 * 1024.f)];
      if ((src >> 24) == 0) {
        continue;
      }
      if (c < 0.998f) {
        src = Mul(src, RoundHalfUp(c * 256.f));
      }
      dst[i] = Over(src, dst[i]);
    }
  }
}

void Painter::FillRect(const Rect& r, const Paint& paint, float radius) {
  // d serves both as the shape to cover and as the shape for SelectClips, so a rectangle well
  // inside its clips pays nothing for them.
  RRect d = ToDevice(r, radius);
  Compose(Outer(d), &d, RRectRowFn, paint, r, &d);
}

void Painter::StrokeRect(const Rect& r, Color c, float width, float radius) {
  // The inner radius shrinks by the stroke width to keep the two arcs concentric: radius 8 and
  // width 2 give 6. A width beyond the radius leaves square inner corners.
  Ring ring{ToDevice(r, radius), ToDevice(r.Inset(width), std::max(0.f, radius - width))};
  const IRect box = Outer(ring.outer);
  const Paint paint = Paint::Solid(c);
  // Pixels wholly inside the inner shape get no coverage. Between its corner bands that is every pixel
  // a pixel away from its sides, so those rows are composed only near the sides: a card's border costs
  // its outline, not its area.
  const RRect& in = ring.inner;
  const float in_rad = std::max(0.f, std::min({in.r, (in.x1 - in.x0) / 2, (in.y1 - in.y0) / 2}));
  // The added pixel keeps partly covered inner edges out of the skipped middle: an inner top at 2
  // with a radius of 6 gives 9.
  const int top = static_cast<int>(std::ceil(in.y0 + in_rad)) + 1;
  const int bottom = static_cast<int>(std::floor(in.y1 - in_rad)) - 1;
  const int left = static_cast<int>(std::ceil(in.x0)) + 1;
  const int right = static_cast<int>(std::floor(in.x1)) - 1;
  // Without a hollow middle the four parts below would overlap and blend a translucent colour
  // twice, so the whole box is composed once.
  if (bottom <= top || right <= left) {
    Compose(box, &ring, RingRowFn, paint, r, &ring.outer);
    return;
  }
  // Full-width bands at top and bottom, then side strips between them. They share no pixel, so
  // each is blended once.
  for (const IRect part : {IRect{box.x0, box.y0, box.x1, top}, IRect{box.x0, bottom, box.x1, box.y1},
                           IRect{box.x0, top, left, bottom}, IRect{right, top, box.x1, bottom}}) {
    Compose(part, &ring, RingRowFn, paint, r, &ring.outer);
  }
}

void Painter::FillMask(const CoverageMask& mask, const Paint& paint, const Rect& paint_box) {
  if (mask.box.empty()) {
    return;
  }
  // Rows of the mask are read directly, so keep the composition inside it.
  Compose(mask.box, &mask, MaskRowFn, paint, paint_box);
}

void Painter::FillPath(const Path& path, const Affine& m, Color c) {
  Affine dm = m;
  // The translation is scaled too, so the path is flattened in device pixels and its curves are
  // divided for the final size.
  dm.a *= scale_, dm.b *= scale_, dm.c *= scale_, dm.d *= scale_, dm.e *= scale_, dm.f *= scale_;
  CoverageMask mask = RasterizePolygons(path.Flatten(dm), bound_);
  // The empty paint box has no effect, since a solid paint does not use it.
  FillMask(mask, Paint::Solid(c), {});
}

void Painter::StrokePath(const Path& path, const Affine& m, Color c, float width) {
  Affine dm = m;
  dm.a *= scale_, dm.b *= scale_, dm.c *= scale_, dm.d *= scale_, dm.e *= scale_, dm.f *= scale_;
  // The width is in path units and grows with both the matrix and the painter's scale. Under an
  // uneven matrix the largest scale applies in all directions, so the line keeps one thickness.
  auto polys = StrokePolylines(path.Flatten(dm), width * dm.MaxScale());
  CoverageMask mask = RasterizePolygons(polys, bound_);
  FillMask(mask, Paint::Solid(c), {});
}

void Painter::BlendAlpha8(const std::uint8_t* mask, int w, int h, int stride, int x, int y, Color c) {
  IRect box = IRect{x, y, x + w, y + h}.Intersect(bound_);
  if (box.empty()) {
    return;
  }
  const std::uint32_t solid = Premultiply(c);
  const int n = box.width();
  row_.resize(static_cast<std::size_t>(n));
  float* cov = row_.data();
  // Without a shape the first clip is always picked, so the integer path below runs only when no
  // clip is pushed.
  SelectClips(nullptr);
  const bool clipped = !active_.empty();
  for (int yy = box.y0; yy < box.y1; ++yy) {
    // Skips the rows and columns cut off by bound_: a mask placed at x = -3 is read from its
    // column 3. Rows lie stride bytes apart.
    const std::uint8_t* m = mask + static_cast<std::size_t>(yy - y) * stride + (box.x0 - x);
    std::uint32_t* dst = target_->row(yy) + box.x0;
    if (clipped) {
      for (int i = 0; i < n; ++i) {
        cov[i] = static_cast<float>(m[i]) * (1.f / 255.f);
      }
      ApplyClips(yy, box.x0, box.x1, cov);
      for (int i = 0; i < n; ++i) {
        if (cov[i] > 0.002f) {
          dst[i] = Over(Mul(solid, RoundHalfUp(cov[i] * 256.f)), dst[i]);
        }
      }
    } else {
      for (int i = 0; i < n; ++i) {
        if (m[i]) {
          // Stretches 0..255 to 0..256, so 255 becomes 256 and full coverage keeps the colour
          // exact, while 127 stays 127.
          dst[i] = Over(Mul(solid, m[i] + (m[i] >> 7)), dst[i]);
        }
      }
    }
  }
}

void Painter::DrawBitmap(const Bitmap& bitmap, const Rect& box, float radius) {
  if (bitmap.empty() || box.empty()) {
    return;
  }
  RRect d = ToDevice(box, radius);
  IRect ib = Outer(d).Intersect(bound_);
  if (ib.empty()) {
    return;
  }
  const float bw = d.x1 - d.x0, bh = d.y1 - d.y0;
  const auto bmw = static_cast<float>(bitmap.width()), bmh = static_cast<float>(bitmap.height());
  // The larger ratio makes the bitmap cover the box, and the excess is cut evenly on both sides: a
  // 200 × 100 bitmap in a 100 × 100 box keeps its size and shows its middle 100 columns.
  const float s = std::max(bw / bmw, bh / bmh);
  const float ox = d.x0 + (bw - bmw * s) / 2, oy = d.y0 + (bh - bmh * s) / 2;
  const float inv = 1.f / s;
  // At the original size and on whole pixels each target pixel matches one source pixel, so it is
  // copied without filtering.
  const bool exact = std::fabs(s - 1.f) < 1e-4f && std::fabs(ox - std::round(ox)) < 1e-4f &&
                     std::fabs(oy - std::round(oy)) < 1e-4f;
  const int n = ib.width();
  row_.resize(static_cast<std::size_t>(n));
  float* cov = row_.data();
  const int bwpx = bitmap.width(), bhpx = bitmap.height();
  SelectClips(&d);
  for (int y = ib.y0; y < ib.y1; ++y) {
    RRectRow(d, y, ib.x0, ib.x1, cov, false);
    ApplyClips(y, ib.x0, ib.x1, cov);
    std::uint32_t* dst = target_->row(y) + ib.x0;
    if (exact) {
      int sy = std::clamp(y - static_cast<int>(std::round(oy)), 0, bhpx - 1);
      const std::uint32_t* src = bitmap.row(sy);
      int sx0 = ib.x0 - static_cast<int>(std::round(ox));
      for (int i = 0; i < n; ++i) {
        if (cov[i] <= 0.002f) {
          continue;
        }
        std::uint32_t p = src[std::clamp(sx0 + i, 0, bwpx - 1)];
        if (cov[i] >= 0.998f) {
          dst[i] = (p >> 24) == 255 ? p : Over(p, dst[i]);
        } else {
          dst[i] = Over(Mul(p, RoundHalfUp(cov[i] * 256.f)), dst[i]);
        }
      }
      continue;
    }
    // Bilinear sampling at the pixel centre.
    float fy = (static_cast<float>(y) + 0.5f - oy) * inv - 0.5f;
    // Enlarged twice, target row 0 samples at 0.5 * 0.5 - 0.5 = -0.25. floor gives row -1, where a
    // plain cast would give 0, and wy becomes 192; the clamps below then repeat the edge row for
    // both.
    int y0 = static_cast<int>(std::floor(fy));
    std::uint32_t wy = static_cast<std::uint32_t>((fy - static_cast<float>(y0)) * 256.f);
    const std::uint32_t* r0 = bitmap.row(std::clamp(y0, 0, bhpx - 1));
    const std::uint32_t* r1 = bitmap.row(std::clamp(y0 + 1, 0, bhpx - 1));
    for (int i = 0; i < n; ++i) {
      if (cov[i] <= 0.002f) {
        continue;
      }
      float fx = (static_cast<float>(ib.x0 + i) + 0.5f - ox) * inv - 0.5f;
      int x0 = static_cast<int>(std::floor(fx));
      std::uint32_t wx = static_cast<std::uint32_t>((fx - static_cast<float>(x0)) * 256.f);
      int xa = std::clamp(x0, 0, bwpx - 1), xb = std::clamp(x0 + 1, 0, bwpx - 1);
      std::uint32_t p = Bilinear(r0[xa], r0[xb], r1[xa], r1[xb], wx, wy);
      dst[i] = Over(Mul(p, RoundHalfUp(cov[i] * 256.f)), dst[i]);
    }
  }
}

// Replaces the pixels under the box with a blurred copy of themselves, so it must run after the
// backdrop is drawn and before what goes on top. Pixels outside the clipped box are not read.
void Painter::BackdropBlur(const Rect& box, float blur_radius, float corner_radius) {
  RRect d = ToDevice(box, corner_radius);
  IRect ib = Outer(d).Intersect(bound_);
  if (ib.empty()) {
    return;
  }
  // Three box passes per axis approximate a Gaussian. Wide blurs run at half resolution (a 2 × 2 average
  // first, bilinear expansion after): the result is the same to the eye at a quarter of the cost.
  const int radius_px = std::clamp(static_cast<int>(std::lround(blur_radius * scale_ * 0.5f)), 1, 120);
  const int w = ib.width(), h = ib.height();
  const bool half = radius_px >= 3 && w >= 8 && h >= 8;
  const int sw = half ? (w + 1) / 2 : w, sh = half ? (h + 1) / 2 : h;
  // A radius of 15 pixels becomes 7 in the halved image, which spans about the same distance on
  // screen.
  const int r = half ? std::max(1, radius_px / 2) : radius_px;
  // The same pixels beneath give the same blur: frames that only change what is drawn on top (a hover
  // glow following the pointer) reuse the last result of this thread.
  struct BlurCache {
    IRect box;
    // The real radius is at least 1, so a fresh cache cannot match.
    int radius = -1;
    std::uint64_t hash = 0;
    std::vector<std::uint32_t> out;
  };
  thread_local BlurCache cache;
  // Four independent lanes keep the multiplies from waiting on each other.
  std::uint64_t lane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                           0x27D4EB2F165667C5ull};
  for (int y = ib.y0; y < ib.y1; ++y) {
    const std::uint32_t* src = target_->row(y) + ib.x0;
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      for (int k = 0; k < 4; ++k) {
        lane[k] = (lane[k] ^ src[x + k]) * 0x100000001B3ull;
      }
    }
    for (; x < w; ++x) {
      lane[0] = (lane[0] ^ src[x]) * 0x100000001B3ull;
    }
    // Mixes in the row's position after its pixels.
    lane[1] ^= static_cast<std::uint64_t>(y) << 32;
  }
  const std::uint64_t hash = lane[0] ^ (lane[1] * 31) ^ (lane[2] * 961) ^ (lane[3] * 29791);
  // The hash stands for the pixels; position, size and radius are compared exactly.
  const bool hit = cache.radius == radius_px && cache.hash == hash && cache.box.x0 == ib.x0 &&
                   cache.box.y0 == ib.y0 && cache.box.x1 == ib.x1 && cache.box.y1 == ib.y1;
  if (!hit) {
    // Scratch buffers live on for the next frame of this thread: no allocation per blur.
    thread_local std::vector<std::uint32_t> a;
    a.resize(static_cast<std::size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y) {
      if (!half) {
        std::memcpy(&a[static_cast<std::size_t>(y) * w], target_->row(ib.y0 + y) + ib.x0,
                    sizeof(std::uint32_t) * w);
        continue;
      }
      const std::uint32_t* r0 = target_->row(ib.y0 + std::min(2 * y, h - 1)) + ib.x0;
      const std::uint32_t* r1 = target_->row(ib.y0 + std::min(2 * y + 1, h - 1)) + ib.x0;
      for (int x = 0; x < sw; ++x) {
        // An odd size repeats its last pixel: at width 9, column 4 of the half image averages
        // source column 8 with itself.
        const int xa = std::min(2 * x, w - 1), xb = std::min(2 * x + 1, w - 1);
        a[static_cast<std::size_t>(y) * sw + x] = Average4(r0[xa], r0[xb], r1[xa], r1[xb]);
      }
    }
    BoxBlur3(a.data(), sw, sh, r);
    // Bilinear expansion tables: the source centre of pixel x is at (x + 0.5) / 2 - 0.5.
    thread_local std::vector<std::uint32_t> line;
    thread_local std::vector<int> ex0, ex1;
    thread_local std::vector<std::uint32_t> ewx;
    if (half) {
      line.resize(static_cast<std::size_t>(w));
      ex0.resize(static_cast<std::size_t>(w)), ex1.resize(ex0.size()), ewx.resize(ex0.size());
      for (int x = 0; x < w; ++x) {
        const float fx = (static_cast<float>(x) + 0.5f) / 2 - 0.5f;
        const float fl = std::floor(fx);
        ex0[x] = std::clamp(static_cast<int>(fl), 0, sw - 1);
        ex1[x] = std::clamp(static_cast<int>(fl) + 1, 0, sw - 1);
        // Pixel 3 samples at 1.25, a mix of columns 1 and 2 with weight 64. Pixel 0 falls at
        // -0.25, before the first centre, and takes column 0 alone.
        ewx[x] = fx < 0 ? 0 : static_cast<std::uint32_t>((fx - fl) * 256.f);
      }
    }
    // Each blurred source row is widened once; an output row is then one vertical mix of two of them.
    thread_local std::vector<std::uint32_t> wide;
    if (half) {
      wide.resize(static_cast<std::size_t>(sh) * w);
      for (int y = 0; y < sh; ++y) {
        const std::uint32_t* src = &a[static_cast<std::size_t>(y) * sw];
        std::uint32_t* out = &wide[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
          out[x] = Lerp(src[ex0[x]], src[ex1[x]], ewx[x]);
        }
      }
    }
    // At half size the returned pointer refers to the shared buffer line, so a row must be copied
    // before the next call overwrites it.
    auto blurred_row = [&](int y) -> const std::uint32_t* {
      if (!half) {
        return &a[static_cast<std::size_t>(y) * w];
      }
      const float fy = (static_cast<float>(y) + 0.5f) / 2 - 0.5f;
      const float fl = std::floor(fy);
      const int y0 = std::clamp(static_cast<int>(fl), 0, sh - 1),
                y1 = std::clamp(static_cast<int>(fl) + 1, 0, sh - 1);
      const std::uint32_t wy = fy < 0 ? 0 : static_cast<std::uint32_t>((fy - fl) * 256.f);
      const std::uint32_t* s0 = &wide[static_cast<std::size_t>(y0) * w];
      const std::uint32_t* s1 = &wide[static_cast<std::size_t>(y1) * w];
      for (int x = 0; x < w; ++x) {
        line[static_cast<std::size_t>(x)] = Lerp(s0[x], s1[x], wy);
      }
      return line.data();
    };
    // The key and the pixels in out are replaced together, since a later hit trusts them as a
    // pair.
    cache.box = ib;
    cache.radius = radius_px;
    cache.hash = hash;
    cache.out.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      std::memcpy(&cache.out[static_cast<std::size_t>(y) * w], blurred_row(y), sizeof(std::uint32_t) * w);
    }
  }
  const int n = w;
  row_.resize(static_cast<std::size_t>(n));
  float* cov = row_.data();
  SelectClips(&d);
  for (int y = ib.y0; y < ib.y1; ++y) {
    RRectRow(d, y, ib.x0, ib.x1, cov, false);
    ApplyClips(y, ib.x0, ib.x1, cov);
    std::uint32_t* dst = target_->row(y) + ib.x0;
    const std::uint32_t* blur = &cache.out[static_cast<std::size_t>(y - ib.y0) * w];
    for (int i = 0; i < n; ++i) {
      float c = cov[i];
      if (c >= 0.998f) {
        dst[i] = blur[i];
      } else if (c > 0.002f) {
        std::uint32_t k = RoundHalfUp(c * 256.f);
        // A mix whose weights sum to 256, not source-over: the blur replaces the backdrop in
        // proportion to coverage, and the unblurred pixels do not show through translucent ones.
        dst[i] = Mul(blur[i], k) + Mul(dst[i], 256 - k);
      }
    }
  }
}

}  // namespace vantrel::gui
