/*
 * Computes where the capsule goes and keeps no state. PlaceNearPointer runs the whole path: it
 * turns the pointer's pixels into units, picks a display, takes the size from the edge, positions
 * that size in the work area and converts the result to pixels for the same display.
 */
#include "osd/placement.h"

#include <algorithm>
#include <cmath>

namespace vantrel::osd {

Edge ParseEdge(std::string_view position) {
  if (position == "top") {
    return Edge::kTop;
  }
  if (position == "left") {
    return Edge::kLeft;
  }
  if (position == "right") {
    return Edge::kRight;
  }
  return Edge::kBottom;
}

std::string_view EdgeName(Edge edge) {
  switch (edge) {
    case Edge::kTop:
      return "top";
    case Edge::kLeft:
      return "left";
    case Edge::kRight:
      return "right";
    case Edge::kBottom:
      break;
  }
  return "bottom";
}

int ClampMargin(int margin) { return std::clamp(margin, 0, config::kMaxOSDMargin); }

gui::Size CapsuleSize(Edge edge) {
  return IsVertical(edge) ? gui::Size{kShortSide, kLongSide} : gui::Size{kLongSide, kShortSide};
}

gui::Point PositionIn(const gui::Rect& work, gui::Size size, Edge edge, int margin) {
  const float left = work.x, top = work.y, width = work.w, height = work.h;
  if (width < 1 || height < 1) {
    return {left, top};
  }
  const float m = static_cast<float>(ClampMargin(margin));
  // Centred, truncated to whole units as the placement has always been.
  float x = left + std::trunc((width - size.w) / 2);
  // A 260 × 52 capsule in a 1920 × 1040 area at the origin is centred at (830, 494); the bottom
  // edge with margin 64 then sets y to 1040 − 52 − 64 = 924.
  float y = top + std::trunc((height - size.h) / 2);
  switch (edge) {
    case Edge::kTop:
      y = top + m;
      break;
    case Edge::kLeft:
      x = left + m;
      break;
    case Edge::kRight:
      x = left + width - size.w - m;
      break;
    case Edge::kBottom:
      y = top + height - size.h - m;
      break;
  }
  // std::clamp needs a low bound not above the high one, so a capsule larger than the area is
  // pinned to its left or top instead.
  x = width >= size.w ? std::clamp(x, left, left + width - size.w) : left;
  y = height >= size.h ? std::clamp(y, top, top + height - size.h) : top;
  return {x, y};
}

Placement PlaceNearPointer(const std::vector<gui::Display>& displays, gui::PixelPoint pointer, Edge edge,
                           int margin) {
  const gui::Point at = gui::PixelsToUnits(displays, pointer);
  gui::Display d = displays[gui::NearestDisplayIndex(displays, at)];
  if (d.work_area.empty()) {
    // Replaces the whole display, not just its work area, so that ToPhysical uses the matching
    // scale and origin.
    d = gui::PrimaryOf(displays);
  }
  const gui::Size size = CapsuleSize(edge);
  const gui::Point p = PositionIn(d.work_area, size, edge, margin);
  const gui::Rect units{p.x, p.y, size.w, size.h};
  return {d, units, ToPhysical(d, units)};
}

platform::PixelRect ToPhysical(const gui::Display& display, const gui::Rect& units) {
  // A scale of zero or less counts as 1. At scale 1.5 and origin 1920, x 2750 becomes 1920 + 830 ×
  // 1.5 = 3165.
  const float s = display.scale_factor > 0 ? display.scale_factor : 1;
  const float ox = static_cast<float>(display.bounds_px.x0), oy = static_cast<float>(display.bounds_px.y0);
  return {static_cast<int>(std::lround(ox + (units.x - ox) * s)),
          static_cast<int>(std::lround(oy + (units.y - oy) * s)), static_cast<int>(std::lround(units.w * s)),
          static_cast<int>(std::lround(units.h * s))};
}

}  // namespace vantrel::osd
