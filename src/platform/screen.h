// Screen geometry in physical pixels: the monitors' rectangles (right and bottom exclusive, as the
// system gives them), the pointer position, the zones of the screen corners and edges, and the monitor
// under a point. The hit tests are pure; the system queries ask the system (or the simulated desktop of
// the native build) each time. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

struct MonitorRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;   // one past the last column
  std::int32_t Bottom = 0;  // one past the last row
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
enum class Edge { kTop, kBottom, kLeft, kRight };

// "top_left", "top_right", "bottom_left", "bottom_right" / "top", "bottom", "left", "right"; exact
// comparison, anything else nothing.
std::optional<Corner> ParseCorner(std::string_view name);
std::optional<Edge> ParseEdge(std::string_view name);

// Whether one rectangle of `rects` holds (x, y) in the zone of the corner or edge. With t = threshold a
// corner zone is t + 1 columns by t + 1 rows counted from the monitor's outer edges, bounds inclusive
// (L..L+t, R-t..R, T..T+t, B-t..B); an edge zone spans the whole edge. Every monitor counts, so the
// edges where two monitors meet are zones too. A negative threshold makes every zone empty; an unknown
// name or an empty list never hits.
bool CornerHit(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
               Corner corner);
bool EdgeHit(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
             Edge edge);
bool CornerHit(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
               std::string_view corner);
bool EdgeHit(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
             std::string_view edge);

// The index of the monitor whose rectangle holds (x, y) (right and bottom exclusive), or nothing.
std::optional<std::size_t> MonitorAt(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y);

// The intersection area of two rectangles (0 when they do not meet), as a 64-bit product.
std::int64_t IntersectionArea(const MonitorRect& a, const MonitorRect& b);

// --- system queries ---

struct CursorPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool ok = false;  // false (and 0, 0) when the system cannot tell
};
CursorPoint CursorPos();

// {0, 0, width, height} of the primary screen; zeros when the system cannot tell.
MonitorRect PrimaryMonitorRect();

// The full rectangle of every monitor in the system's order. Never empty on success: an enumeration
// that finds no monitor fails with the system error ERROR_NO_MORE_ITEMS (259).
base::Result<std::vector<MonitorRect>> MonitorRects();

// A cheap fingerprint of the display configuration (virtual-screen bounds, monitor count, primary
// size): it changes when a monitor is added, removed, resized or moved, so a reader can keep its
// rectangles until then. Reading it costs a few system-metric lookups and no enumeration.
struct DisplayStamp {
  std::int32_t values[7] = {};
  friend bool operator==(const DisplayStamp&, const DisplayStamp&) = default;
};
DisplayStamp CurrentDisplayStamp();

// The rectangles a pointer trigger tests against, owned by its reading task: every monitor (falling back
// to the primary screen when the enumeration fails) or only the primary screen. Re-read when the display
// stamp changes, so a monitor docked or rearranged while the trigger runs counts within `check_every`
// (the stamp is looked at no more often: a pointer moving continuously asks for the rectangles a hundred
// times a second).
class MonitorLayout {
 public:
  static constexpr std::chrono::milliseconds kDefaultCheckEvery{250};

  explicit MonitorLayout(bool primary_only, std::chrono::milliseconds check_every = kDefaultCheckEvery)
      : primary_only_(primary_only), check_every_(check_every) {}
  const std::vector<MonitorRect>& Current() { return Current(std::chrono::steady_clock::now()); }
  // The same at a given time (tests move it by hand).
  const std::vector<MonitorRect>& Current(std::chrono::steady_clock::time_point now);

 private:
  bool primary_only_;
  std::chrono::milliseconds check_every_;
  bool read_ = false;
  std::chrono::steady_clock::time_point checked_{};
  DisplayStamp stamp_;
  std::vector<MonitorRect> rects_;
};

}  // namespace vantrel::platform
