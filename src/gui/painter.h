// The painter: immediate drawing operations on a `Bitmap` in logical units that it multiplies by the
// window's scale (device pixels = units × scale). Shapes are anti-aliased; everything is clipped to the
// intersection of the rounded rectangles pushed with PushClip. One painter per frame, used by the thread
// that renders that frame.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/bitmap.h"
#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/path.h"

namespace vantrel::gui {

struct GradientStop {
  float offset = 0;  // 0..1
  Color color;
};

// What a shape is filled with: a solid colour, a linear gradient at an angle over the shape's box
// (CSS convention: 180° runs from top to bottom, 0° from bottom to top, 90° from left to right), or a
// radial gradient around a centre (logical units) with a radius.
struct Paint {
  enum class Kind { kSolid, kLinear, kRadial };
  Kind kind = Kind::kSolid;
  Color color;
  float angle_deg = 180;
  Point center;
  float radius = 0;
  std::vector<GradientStop> stops;

  static Paint Solid(Color c) { return {Kind::kSolid, c, 180, {}, 0, {}}; }
  static Paint Linear(float angle_deg, std::vector<GradientStop> stops) {
    return {Kind::kLinear, {}, angle_deg, {}, 0, std::move(stops)};
  }
  static Paint Radial(Point center, float radius, std::vector<GradientStop> stops) {
    return {Kind::kRadial, {}, 180, center, radius, std::move(stops)};
  }
};

// A rounded rectangle in device pixels.
struct RRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, r = 0;
};

class Painter {
 public:
  Painter(Bitmap& target, float scale = 1.f);

  Bitmap& target() { return *target_; }
  float scale() const { return scale_; }

  // Sets every pixel inside the current clip to `c` (no blending).
  void Clear(Color c);
  // A rectangle with corner radius `radius`.
  void FillRect(const Rect& r, const Paint& paint, float radius = 0);
  void FillRect(const Rect& r, Color c, float radius = 0) { FillRect(r, Paint::Solid(c), radius); }
  // An outline of `width` lying inside `r` (a border), with outer corner radius `radius`.
  void StrokeRect(const Rect& r, Color c, float width, float radius = 0);
  // Draws `bitmap` scaled to cover `box` (centred, aspect kept, overflow cut off), clipped to the box
  // rounded by `radius`.
  void DrawBitmap(const Bitmap& bitmap, const Rect& box, float radius = 0);
  // Backdrop material: blurs what has been painted inside the rounded box (blur radius in units).
  void BackdropBlur(const Rect& box, float blur_radius, float corner_radius = 0);
  // Fills / strokes a path given in logical units after `m` (also in logical units).
  void FillPath(const Path& path, const Affine& m, Color c);
  void StrokePath(const Path& path, const Affine& m, Color c, float width);
  // Blends a coverage mask (device pixels) with a paint whose gradient box is `paint_box` (units).
  void FillMask(const CoverageMask& mask, const Paint& paint, const Rect& paint_box);
  // Blends an 8-bit alpha mask of size w × h placed at device pixel (x, y) in colour `c`.
  void BlendAlpha8(const std::uint8_t* mask, int w, int h, int stride, int x, int y, Color c);

  void PushClip(const Rect& r, float radius = 0);
  void PopClip();
  // The current clip's bounding box in device pixels.
  IRect clip_bounds() const { return bound_; }

  RRect ToDevice(const Rect& r, float radius) const;

 private:
  using RowFn = void (*)(const void* ctx, int y, int x0, int x1, float* cov);
  void Compose(IRect box, const void* ctx, RowFn fn, const Paint& paint, const Rect& paint_box,
               const RRect* shape = nullptr);
  // Chooses the clips that can cut a shape (all of them without a shape); ApplyClips uses that choice.
  void SelectClips(const RRect* shape);
  void ApplyClips(int y, int x0, int x1, float* cov) const;
  void RecomputeBound();

  Bitmap* target_;
  float scale_;
  std::vector<RRect> clips_;
  std::vector<const RRect*> active_;
  IRect bound_;
  std::vector<float> row_;
};

// Coverage of one pixel row of a rounded rectangle, written (or multiplied in, with `multiply`) into
// cov[0 .. x1-x0).
void RRectRow(const RRect& r, int y, int x0, int x1, float* cov, bool multiply);

}  // namespace vantrel::gui
