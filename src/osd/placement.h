// Where the level capsule goes: the position setting and its margin, the capsule's size, its place in a
// work area, and the display nearest the pointer. Sizes, margins and places are device-independent
// units (pixels at 100 % display scale); the one conversion to physical pixels is ToPhysical. Pure
// functions over values; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/limits.h"
#include "gui/desktop.h"
#include "gui/geometry.h"
#include "platform/capture.h"

namespace vantrel::osd {

// The screen edge the capsule sits on.
enum class Edge { kBottom, kTop, kLeft, kRight };

// The long and the short side of the capsule.
inline constexpr float kLongSide = 260;
inline constexpr float kShortSide = 52;

// "top", "bottom", "left" or "right"; every other text (the empty one too) is the bottom edge.
Edge ParseEdge(std::string_view position);
std::string_view EdgeName(Edge edge);
inline bool IsVertical(Edge e) { return e == Edge::kLeft || e == Edge::kRight; }
// 0…config::kMaxOSDMargin.
int ClampMargin(int margin);
// 260 × 52 on the top and bottom edges, 52 × 260 on the left and right ones.
gui::Size CapsuleSize(Edge edge);

// The capsule's top-left corner in `work`: centred, then moved to the edge at the margin (clamped to
// 0…config::kMaxOSDMargin again), then kept inside the work area where it fits. An empty work area gives its
// origin.
gui::Point PositionIn(const gui::Rect& work, gui::Size size, Edge edge, int margin);

// A capsule placed on a display.
struct Placement {
  gui::Display display;          // the display it was placed on
  gui::Rect units;               // the capsule in units
  platform::PixelRect physical;  // the same rectangle in physical pixels (ToPhysical)
};

// Places the capsule on the display nearest the pointer (given in physical pixels); the primary
// display's work area stands in when that display's work area is empty. `displays` must not be empty.
Placement PlaceNearPointer(const std::vector<gui::Display>& displays, gui::PixelPoint pointer, Edge edge,
                           int margin);

// Units to physical pixels on `display`: the toolkit keeps each display's pixel origin as its origin in
// units and spans its pixels divided by the scale, so px = origin + round((u − origin) × scale) and a
// size is round(units × scale). The inverse of gui::PixelsToUnits on that display.
platform::PixelRect ToPhysical(const gui::Display& display, const gui::Rect& units);

}  // namespace vantrel::osd
