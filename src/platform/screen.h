// Screen geometry in physical pixels: the monitors' rectangles (right and bottom exclusive, as the
// system gives them), the pointer position, the zones of the screen corners and edges, and the monitor
// under a point. The hit tests are pure; the system queries ask the system (or the simulated desktop of
// the native build) each time. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/display_changes.h"

namespace vantrel::platform {

struct MonitorRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;   // one past the last column
  std::int32_t bottom = 0;  // one past the last row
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
// name or an empty list never hits. Plain arithmetic: the hook callback may call them.
bool CornerHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
               Corner corner);
bool EdgeHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
             Edge edge);
bool CornerHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
               std::string_view corner);
bool EdgeHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
             std::string_view edge);

// Whether another monitor of `rects` continues the screen past `corner` of `monitor`: the pixel beside
// the corner's own pixel, outward to the side or outward above or below, lies on another monitor, so
// the pointer does not stop in that corner. A corner that nothing continues is where the screen really
// ends. Plain arithmetic, like the hit tests.
bool CornerContinues(std::span<const MonitorRect> rects, const MonitorRect& monitor, Corner corner);
// CornerHit counting only the corners that nothing continues (CornerContinues over all of `rects`); with
// `origin_only`, only those of the monitor at the origin (the primary screen).
bool OuterCornerHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y,
                    std::int32_t threshold, Corner corner, bool origin_only);

// The index of the monitor whose rectangle holds (x, y) (right and bottom exclusive), or nothing.
std::optional<std::size_t> MonitorAt(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y);

// The intersection area of two rectangles (0 when they do not meet), as a 64-bit product.
std::int64_t IntersectionArea(const MonitorRect& a, const MonitorRect& b);

// --- system queries ---

struct CursorPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool ok = false;  // false (and 0, 0) when the system cannot tell
};
CursorPoint CursorPos();

// {0, 0, width, height} of the primary screen; zeros when the system cannot tell.
MonitorRect PrimaryMonitorRect();

// The full rectangle of every monitor in the system's order. Never empty on success: an enumeration
// that finds no monitor fails with the system error ERROR_NO_MORE_ITEMS (259).
base::Result<std::vector<MonitorRect>> MonitorRects();

// The rectangles a pointer trigger tests against, owned by its reading task: every monitor (falling back
// to the primary screen when the enumeration fails) or only the primary screen. Read again after the
// system said that the displays changed (`changes`, display_changes.h), so a monitor docked, removed, resized
// or moved while the trigger runs counts from the next pointer event on; between changes a look costs one
// atomic load. Should the listener not start, the rectangles are read again at most every
// `kUnheardReadEvery` instead (a pointer moving continuously asks a hundred times a second).
class MonitorLayout {
 public:
  static constexpr std::chrono::milliseconds kUnheardReadEvery{250};

  // `changes` outlives the layout.
  MonitorLayout(DisplayChanges& changes, bool primary_only);
  const std::vector<MonitorRect>& Current() { return Current(std::chrono::steady_clock::now()); }
  // The same at a given time (tests move it by hand).
  const std::vector<MonitorRect>& Current(std::chrono::steady_clock::time_point now);
  // Whether changes are heard (else the rectangles are read again by time).
  bool heard() const { return listening_.heard(); }

 private:
  DisplayChanges& changes_;
  bool primary_only_;
  DisplayChanges::Listening listening_;
  bool read_ = false;
  std::uint64_t count_ = 0;                          // the change count the rectangles were read at
  std::chrono::steady_clock::time_point read_at_{};  // when they were read (changes unheard)
  std::vector<MonitorRect> rects_;
};

}  // namespace vantrel::platform
