/*
 * Tests points against monitor rectangles and keeps a set of rectangles current for repeated
 * tests. The overloads that take a name parse it and hand over to those that take an enum, which
 * try the zone on one rectangle after another until one hits. OuterCornerHit also asks
 * CornerContinues whether the screen goes on past the corner. MonitorLayout supplies the
 * rectangles and queries the system again only when its change count or its clock says that they
 * are stale.
 */
#include "platform/screen.h"

#include <algorithm>

namespace vantrel::platform {
namespace {

// Inclusive range test in 64 bits, so that a threshold near the 32-bit limits cannot overflow.
bool In(std::int64_t v, std::int64_t lo, std::int64_t hi) { return lo <= v && v <= hi; }

// For a monitor {0, 0, 1920, 1080} and t = 2, the top right zone is x 1918..1920 and y 0..2.
// Column 1920 is already past the monitor, so two of its own columns count on that side, against
// three on the left.
bool CornerZone(const MonitorRect& r, std::int64_t x, std::int64_t y, std::int64_t t, Corner c) {
  switch (c) {
    case Corner::kTopLeft:
      return In(x, r.left, r.left + t) && In(y, r.top, r.top + t);
    case Corner::kTopRight:
      return In(x, r.right - t, r.right) && In(y, r.top, r.top + t);
    case Corner::kBottomLeft:
      return In(x, r.left, r.left + t) && In(y, r.bottom - t, r.bottom);
    case Corner::kBottomRight:
      return In(x, r.right - t, r.right) && In(y, r.bottom - t, r.bottom);
  }
  return false;
}

bool EdgeZone(const MonitorRect& r, std::int64_t x, std::int64_t y, std::int64_t t, Edge e) {
  switch (e) {
    case Edge::kTop:
      return In(x, r.left, r.right) && In(y, r.top, r.top + t);
    case Edge::kBottom:
      return In(x, r.left, r.right) && In(y, r.bottom - t, r.bottom);
    case Edge::kLeft:
      return In(x, r.left, r.left + t) && In(y, r.top, r.bottom);
    case Edge::kRight:
      return In(x, r.right - t, r.right) && In(y, r.top, r.bottom);
  }
  return false;
}

// Half-open, unlike the zones: a pixel on the line where two monitors meet belongs to just one of
// them.
bool Holds(const MonitorRect& r, std::int64_t x, std::int64_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

}  // namespace

std::optional<Corner> ParseCorner(std::string_view name) {
  if (name == "top_left") {
    return Corner::kTopLeft;
  }
  if (name == "top_right") {
    return Corner::kTopRight;
  }
  if (name == "bottom_left") {
    return Corner::kBottomLeft;
  }
  if (name == "bottom_right") {
    return Corner::kBottomRight;
  }
  return std::nullopt;
}

std::optional<Edge> ParseEdge(std::string_view name) {
  if (name == "top") {
    return Edge::kTop;
  }
  if (name == "bottom") {
    return Edge::kBottom;
  }
  if (name == "left") {
    return Edge::kLeft;
  }
  if (name == "right") {
    return Edge::kRight;
  }
  return std::nullopt;
}

// The 32-bit arguments widen to 64 bits on the way into CornerZone, so its sums and differences
// are 64-bit too.
bool CornerHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
               Corner corner) {
  return std::any_of(rects.begin(), rects.end(),
                     [&](const MonitorRect& r) { return CornerZone(r, x, y, threshold, corner); });
}

bool EdgeHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
             Edge edge) {
  return std::any_of(rects.begin(), rects.end(),
                     [&](const MonitorRect& r) { return EdgeZone(r, x, y, threshold, edge); });
}

bool CornerHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
               std::string_view corner) {
  const std::optional<Corner> c = ParseCorner(corner);
  return c && CornerHit(rects, x, y, threshold, *c);
}

bool EdgeHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y, std::int32_t threshold,
             std::string_view edge) {
  const std::optional<Edge> e = ParseEdge(edge);
  return e && EdgeHit(rects, x, y, threshold, *e);
}

// With monitors {0, 0, 1920, 1080} and {1920, 0, 3840, 1080}, the first one's top right pixel is
// (1919, 0). Its side neighbour (1920, 0) lies on the second, so that corner continues. The first
// one's top left looks at (-1, 0) and (0, -1), which nothing holds, so it does not.
bool CornerContinues(std::span<const MonitorRect> rects, const MonitorRect& monitor, Corner corner) {
  const bool left = corner == Corner::kTopLeft || corner == Corner::kBottomLeft;
  const bool top = corner == Corner::kTopLeft || corner == Corner::kTopRight;
  // The corner's own pixel, and one step outward from it along each axis.
  const std::int64_t x = left ? std::int64_t{monitor.left} : std::int64_t{monitor.right} - 1;
  const std::int64_t y = top ? std::int64_t{monitor.top} : std::int64_t{monitor.bottom} - 1;
  const std::int64_t side = left ? x - 1 : x + 1;
  const std::int64_t beyond = top ? y - 1 : y + 1;
  return std::any_of(rects.begin(), rects.end(), [&](const MonitorRect& r) {
    // A monitor that touches only diagonally does not count, since neither tested pixel lies on
    // it. Entries equal to `monitor` are skipped, duplicates included.
    return !(r == monitor) && (Holds(r, side, y) || Holds(r, x, beyond));
  });
}

bool OuterCornerHit(std::span<const MonitorRect> rects, std::int32_t x, std::int32_t y,
                    std::int32_t threshold, Corner corner, bool origin_only) {
  return std::any_of(rects.begin(), rects.end(), [&](const MonitorRect& r) {
    // CornerContinues walks the whole list, so it comes last and runs only for a corner whose zone
    // holds the point.
    return (!origin_only || (r.left == 0 && r.top == 0)) && CornerZone(r, x, y, threshold, corner) &&
           !CornerContinues(rects, r, corner);
  });
}

// Where rectangles overlap, the first in the list wins.
std::optional<std::size_t> MonitorAt(const std::vector<MonitorRect>& rects, std::int32_t x, std::int32_t y) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const MonitorRect& r = rects[i];
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) {
      return i;
    }
  }
  return std::nullopt;
}

std::int64_t IntersectionArea(const MonitorRect& a, const MonitorRect& b) {
  const std::int64_t left = std::max(a.left, b.left);
  const std::int64_t right = std::min(a.right, b.right);
  const std::int64_t top = std::max(a.top, b.top);
  const std::int64_t bottom = std::min(a.bottom, b.bottom);
  // Without this test, rectangles apart on both axes would multiply two negative lengths into a
  // positive area: gaps of 10 and 20 would give 200.
  if (right <= left || bottom <= top) {
    return 0;
  }
  return (right - left) * (bottom - top);
}

MonitorLayout::MonitorLayout(DisplayChanges& changes, bool primary_only)
    : changes_(changes), primary_only_(primary_only), listening_(changes.Listen()) {}

// The reference is to the member, whose contents a later call may replace, so keep no element or
// iterator across calls. The members have no lock: one layout belongs to one thread at a time.
const std::vector<MonitorRect>& MonitorLayout::Current(std::chrono::steady_clock::time_point now) {
  // The count before the read: a change that comes during the read shows at the next look.
  const std::uint64_t count = changes_.Count();
  if (read_) {
    // Unheard, a read at 0 ms is reused at 249 ms and repeated at 250 ms.
    const bool stale = listening_.heard() ? count != count_ : now - read_at_ >= kUnheardReadEvery;
    if (!stale) {
      return rects_;
    }
  }
  // Marked as read before the query, so a failed enumeration is not retried at each look: the
  // fallback stays until the next change or interval.
  read_ = true;
  count_ = count;
  read_at_ = now;
  if (!primary_only_) {
    if (auto rects = MonitorRects(); rects.ok()) {
      rects_ = std::move(rects).value();
      return rects_;
    }
  }
  // Leaves exactly one rectangle, replacing what an earlier successful read had stored.
  rects_.assign(1, PrimaryMonitorRect());
  return rects_;
}

}  // namespace vantrel::platform
