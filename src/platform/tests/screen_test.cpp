/*
 * Checks the monitor geometry: corner and edge zones, corners where a neighbouring monitor
 * continues the screen, the monitor under a point and the overlap of two rectangles. These tests
 * pass fixed lists of rectangles straight to the functions, so they need no real display, and the
 * larger ones are tables whose rows name themselves on failure. The last test alone asks the
 * system for its monitors and cursor; outside Windows a simulated desktop has to exist first to
 * answer it.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/headless/sim_desktop.h"
#endif

namespace vantrel::platform {
namespace {

// Rectangles are left, top, right, bottom, with right and bottom one past the last pixel: here the
// last column is 1919 and the last row 1079.
const std::vector<MonitorRect> kOne = {{0, 0, 1920, 1080}};
const std::vector<MonitorRect> kSideBySide = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
// The second monitor is the upper one: y grows downwards, so it spans -1080 to 0 and the seam lies
// at y 0.
const std::vector<MonitorRect> kStacked = {{0, 0, 1920, 1080}, {0, -1080, 1920, 0}};
// A 1080p monitor left of the primary, whose origin is therefore negative.
const std::vector<MonitorRect> kLeftOfPrimary = {{0, 0, 2560, 1440}, {-1920, 360, 0, 1440}};
// A 4K panel at 150 % beside a 1080p one at 100 %: pixels stay pixels whatever the scale.
const std::vector<MonitorRect> kMixedScale = {{0, 0, 3840, 2160}, {3840, 0, 5760, 1080}};

// One row of the zone table. A null `rects` stands for a list without monitors, and `name` is a
// corner or an edge depending on `corner`.
struct HitCase {
  const char* what;
  const std::vector<MonitorRect>* rects;
  std::int32_t x, y, t;
  std::string name;
  bool corner;  // CornerHit, else EdgeHit
  bool hit;
};

// Zones are measured from the rectangle's bounds, with the threshold included. With t 32 on a 1920
// wide monitor, top_left still holds x 32 but not 33, and top_right starts at 1920 - 32 = 1888, so
// 1887 misses. With t 0 the top left pixel still hits, while bottom_left would need y 1080, one
// below the last row. A seam belongs to both sides: x 1920 is the right edge of the left monitor
// and the left edge of the right one.
TEST(ScreenTest, CornerAndEdgeZones) {
  const HitCase cases[] = {
      {"origin", &kOne, 0, 0, 32, "top_left", true, true},
      {"inner bound", &kOne, 32, 32, 32, "top_left", true, true},
      {"one past", &kOne, 33, 0, 32, "top_left", true, false},
      {"last row", &kOne, 0, 1079, 32, "bottom_left", true, true},
      {"right bound is R", &kOne, 1919, 0, 32, "top_right", true, true},
      {"zone at right is t deep", &kOne, 1887, 0, 32, "top_right", true, false},
      {"threshold 0 top left", &kOne, 0, 0, 0, "top_left", true, true},
      {"threshold 0 bottom row unreachable", &kOne, 0, 1079, 0, "bottom_left", true, false},
      {"negative threshold", &kOne, 0, 0, -1, "top_left", true, false},
      {"unknown corner", &kOne, 0, 0, 32, "middle", true, false},
      {"names are case-sensitive", &kOne, 0, 0, 32, "Top_Left", true, false},
      {"seam: right edge of the left monitor", &kSideBySide, 1920, 500, 32, "right", false, true},
      {"seam: left edge of the right monitor", &kSideBySide, 1920, 500, 32, "left", false, true},
      {"second monitor bottom left", &kSideBySide, 1925, 1075, 32, "bottom_left", true, true},
      {"edge spans the whole length", &kSideBySide, 3000, 5, 32, "top", false, true},
      {"middle is no edge", &kSideBySide, 3000, 5, 32, "middle", false, false},
      {"stacked: top of the upper monitor", &kStacked, 100, -1080, 32, "top", false, true},
      {"stacked: seam is the bottom of the upper", &kStacked, 100, -5, 32, "bottom", false, true},
      {"stacked: seam is the top of the lower", &kStacked, 100, 0, 32, "top", false, true},
      {"negative origin: bottom left", &kLeftOfPrimary, -1920, 1430, 32, "bottom_left", true, true},
      {"negative origin: top left is at y 360", &kLeftOfPrimary, -1900, 370, 32, "top_left", true, true},
      {"negative origin: above it is nothing", &kLeftOfPrimary, -1900, 300, 32, "top_left", true, false},
      {"mixed scale: small monitor bottom", &kMixedScale, 4000, 1070, 32, "bottom", false, true},
      {"mixed scale: big monitor bottom", &kMixedScale, 100, 2150, 32, "bottom", false, true},
      {"mixed scale: below the small one", &kMixedScale, 4000, 1500, 32, "bottom", false, false},
      {"empty list", nullptr, 0, 0, 32, "top_left", true, false},
  };
  const std::vector<MonitorRect> none;
  for (const HitCase& c : cases) {
    const std::vector<MonitorRect>& rects = c.rects ? *c.rects : none;
    const bool got =
        c.corner ? CornerHit(rects, c.x, c.y, c.t, c.name) : EdgeHit(rects, c.x, c.y, c.t, c.name);
    EXPECT_EQ(got, c.hit) << c.what;
  }
  // The empty-list row of the table goes through CornerHit only, so EdgeHit gets its own check.
  EXPECT_FALSE(EdgeHit(none, 0, 0, 32, "top"));
}

TEST(ScreenTest, CornersWhereAnotherMonitorContinuesTheScreen) {
  // For each monitor of a layout, its corners in the order top_left, top_right, bottom_left,
  // bottom_right: 'o' where the screen really ends, 'c' where another monitor continues it.
  struct Case {
    const char* what;
    std::vector<MonitorRect> rects;
    // One string per monitor, in the order of `rects`. Split literals join into one string, "cc"
    // "oo" being "ccoo", with the top corners written above the bottom ones.
    std::vector<std::string> corners;
  };
  // A corner is continued when a neighbour covers the place right beside it. Take the middle one
  // of three, 0..2560 by 0..1440: the left neighbour starts at y 360 and ends at 1440, so it
  // covers the bottom left corner but not the top left. The right neighbour spans 0..1080, so it
  // covers the top right but not the bottom right. That gives "occo". Monitors that meet only
  // diagonally continue nothing.
  const Case cases[] = {
      {"one monitor", kOne, {"oooo"}},
      {"two side by side", kSideBySide, {"ococ", "coco"}},
      {"side by side, the right one taller", {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}}, {"ococ", "cooo"}},
      {"side by side, the right one shorter and lower",
       {{0, 0, 1920, 1080}, {1920, 200, 3200, 1000}},
       {"oooo", "coco"}},
      {"three side by side, different heights",
       {{-1920, 360, 0, 1440}, {0, 0, 2560, 1440}, {2560, 0, 4480, 1080}},
       {"ococ", "occo", "coco"}},
      {"stacked",
       kStacked,
       {"cc"
        "oo",
        "oo"
        "cc"}},
      {"stacked, the upper one narrower",
       {{0, 0, 1920, 1080}, {0, -1080, 1280, 0}},
       {"co"
        "oo",
        "oo"
        "cc"}},
      {"only touching at a point", {{0, 0, 1920, 1080}, {1920, 1080, 3840, 2160}}, {"oooo", "oooo"}},
  };
  // Must keep the order of the letters in the expected strings, since `got` is built by walking
  // it.
  const Corner order[] = {Corner::kTopLeft, Corner::kTopRight, Corner::kBottomLeft, Corner::kBottomRight};
  for (const Case& c : cases) {
    // Stops the test on a malformed row, because the loop below indexes `corners` by the size of
    // `rects`.
    ASSERT_EQ(c.rects.size(), c.corners.size()) << c.what;
    for (std::size_t m = 0; m < c.rects.size(); ++m) {
      std::string got;
      for (Corner corner : order) {
        got += CornerContinues(c.rects, c.rects[m], corner) ? 'c' : 'o';
      }
      EXPECT_EQ(got, c.corners[m]) << c.what << ", monitor " << m;
    }
  }
  // The zones of continued corners are no zones; the monitor at the origin alone when asked.
  EXPECT_FALSE(OuterCornerHit(kSideBySide, 1915, 5, 32, Corner::kTopRight, false));
  EXPECT_FALSE(OuterCornerHit(kSideBySide, 1920, 5, 32, Corner::kTopLeft, false));
  EXPECT_TRUE(OuterCornerHit(kSideBySide, 3835, 5, 32, Corner::kTopRight, false));
  // The same point as above misses now: only the monitor at the origin counts, and its right bound
  // is 1920, not 3840.
  EXPECT_FALSE(OuterCornerHit(kSideBySide, 3835, 5, 32, Corner::kTopRight, true));
  EXPECT_TRUE(OuterCornerHit(kSideBySide, 5, 5, 32, Corner::kTopLeft, true));
  EXPECT_FALSE(OuterCornerHit({}, 5, 5, 32, Corner::kTopLeft, false));
}

// The result is the index in the list, or nullopt in a gap. With the monitor left of the primary,
// x -1 is its last column and y 360 its first row, so y 359 finds nothing. In the mixed layout
// (5000, 2000) lies below the small monitor, which ends at 1080.
TEST(ScreenTest, MonitorUnderAPoint) {
  EXPECT_EQ(MonitorAt(kSideBySide, 1919, 0), 0u);
  EXPECT_EQ(MonitorAt(kSideBySide, 1920, 0), 1u);  // right is exclusive
  EXPECT_EQ(MonitorAt(kSideBySide, 3840, 0), std::nullopt);
  EXPECT_EQ(MonitorAt(kLeftOfPrimary, -1, 400), 1u);
  EXPECT_EQ(MonitorAt(kLeftOfPrimary, -1, 359), std::nullopt);
  EXPECT_EQ(MonitorAt(kMixedScale, 5000, 2000), std::nullopt);
  // The overlap runs from (5, 5) to (10, 10), 5 by 5 pixels; rectangles that merely share an edge,
  // as below, overlap by 0.
  EXPECT_EQ(IntersectionArea({0, 0, 10, 10}, {5, 5, 20, 20}), 25);
  EXPECT_EQ(IntersectionArea({0, 0, 10, 10}, {10, 0, 20, 10}), 0);
}

TEST(ScreenTest, TheSystemReportsAtLeastOneMonitor) {
#ifndef _WIN32
  headless::SimDesktop desktop;  // the native build's system
#endif
  auto rects = MonitorRects();
  ASSERT_TRUE(rects.ok()) << rects.error().message();
  ASSERT_FALSE(rects->empty());
  // The primary monitor has its top left at the origin, so its right and bottom are its size and
  // must be positive.
  const MonitorRect primary = PrimaryMonitorRect();
  EXPECT_GT(primary.right, 0);
  EXPECT_GT(primary.bottom, 0);
  EXPECT_TRUE(CursorPos().ok);
}

}  // namespace
}  // namespace vantrel::platform
