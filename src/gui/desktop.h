// The desktop as the toolkit sees it: the pointer position and the displays with their bounds and work
// areas (the screen minus the taskbar), in device-independent units (units) and in physical pixels.
// A display keeps its pixel origin in units and spans its pixel size divided by its scale factor (1.5
// at 150 %): u = origin + (px - origin) / scale. So the primary display at (0, 0) has the same
// coordinates in both, displays never overlap in units, and a point converts exactly on the display
// that holds it. The queries ask the system each time; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/geometry.h"

namespace vantrel::gui {

struct PixelPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct Display {
  std::int64_t id = 0;
  Rect bounds;         // units
  Rect work_area;      // units
  IRect bounds_px;     // pixels, right and bottom exclusive
  IRect work_area_px;  // pixels
  float scale_factor = 1;
  bool primary = false;
};

// A display from its pixel rectangles and scale; the unit rectangles follow.
Display MakeDisplay(std::int64_t id, IRect bounds_px, IRect work_area_px, float scale_factor, bool primary);

// The displays, in the system's order. Never empty: without any display the list holds one empty
// display (all zero) so that callers always have something to place on.
std::vector<Display> Displays();
Display PrimaryDisplay();
// The display whose bounds are closest to `p` (units); distance 0 inside; the first in the list wins
// a tie.
Display DisplayNearestPoint(Point p);
// The pointer in units and in pixels; (0, 0) when the system cannot tell.
Point PointerPosition();
PixelPoint PointerPositionPx();

// The pure parts of the above, over a given list of displays.
std::size_t NearestDisplayIndex(const std::vector<Display>& displays, Point p);
const Display& PrimaryOf(const std::vector<Display>& displays);
// A pixel point in units on the display that holds it (outside all of them: the nearest in pixels).
Point PixelsToUnits(const std::vector<Display>& displays, PixelPoint p);
// A point in units in pixels on the display that holds it (outside all of them: the nearest), rounded
// to the nearest pixel.
PixelPoint UnitsToPixels(const std::vector<Display>& displays, Point p);

}  // namespace vantrel::gui
