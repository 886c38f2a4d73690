#include "osd/placement.h"

#include <gtest/gtest.h>

namespace vantrel::osd {
namespace {

using gui::MakeDisplay;

// A display with a 40-pixel taskbar at the bottom (scaled with the display).
gui::Display Screen(int x, int y, int w, int h, float scale, bool primary = true) {
  const int bar = static_cast<int>(40 * scale);
  return MakeDisplay(x * 7 + y, {x, y, x + w, y + h}, {x, y, x + w, y + h - bar}, scale, primary);
}

TEST(Placement, PositionSettingIsNormalised) {
  EXPECT_EQ(ParseEdge("top"), Edge::kTop);
  EXPECT_EQ(ParseEdge("left"), Edge::kLeft);
  EXPECT_EQ(ParseEdge("right"), Edge::kRight);
  for (const char* other : {"bottom", "", "center", "Top"}) {
    EXPECT_EQ(ParseEdge(other), Edge::kBottom) << other;
  }
  EXPECT_EQ(ClampMargin(5000), 1000);
  EXPECT_EQ(ClampMargin(-3), 0);
  EXPECT_EQ(CapsuleSize(Edge::kLeft).h, 260);
  EXPECT_EQ(CapsuleSize(Edge::kTop).w, 260);
}

TEST(Placement, NearestDisplayEdgeMarginAndScale) {
  const gui::Display primary = Screen(0, 0, 1920, 1080, 1);
  struct Case {
    const char* name;
    std::vector<gui::Display> displays;
    gui::PixelPoint pointer;
    const char* position;
    int margin;
    gui::Rect units;
    platform::PixelRect physical;
  };
  const Case cases[] = {
      {"bottom", {primary}, {5, 5}, "bottom", 64, {830, 924, 260, 52}, {830, 924, 260, 52}},
      {"top", {primary}, {5, 5}, "top", 64, {830, 64, 260, 52}, {830, 64, 260, 52}},
      {"left at 0", {primary}, {5, 5}, "left", 0, {0, 390, 52, 260}, {0, 390, 52, 260}},
      {"right", {primary}, {5, 5}, "right", 10, {1858, 390, 52, 260}, {1858, 390, 52, 260}},
      {"unknown text", {primary}, {5, 5}, "center", 0, {830, 988, 260, 52}, {830, 988, 260, 52}},
      // 1000 units up from the bottom would leave the work area: kept inside it.
      {"margin clamped", {primary}, {5, 5}, "bottom", 5000, {830, 0, 260, 52}, {830, 0, 260, 52}},
      {"negative origin",
       {primary, Screen(-1920, -200, 1920, 1080, 1, false)},
       {-100, 100},
       "bottom",
       64,
       {-1090, 724, 260, 52},
       {-1090, 724, 260, 52}},
      {"150 %",
       {Screen(0, 0, 2880, 1620, 1.5f)},
       {5, 5},
       "bottom",
       64,
       {830, 924, 260, 52},
       {1245, 1386, 390, 78}},
      {"200 %",
       {Screen(0, 0, 3840, 2160, 2)},
       {5, 5},
       "bottom",
       64,
       {830, 924, 260, 52},
       {1660, 1848, 520, 104}},
      {"150 % beside 100 %",
       {primary, Screen(1920, 0, 2880, 1620, 1.5f, false)},
       {3000, 500},
       "bottom",
       64,
       {2750, 924, 260, 52},
       {3165, 1386, 390, 78}},
      {"150 % right edge",
       {primary, Screen(1920, 0, 2880, 1620, 1.5f, false)},
       {3000, 500},
       "right",
       0,
       {3788, 390, 52, 260},
       {4722, 585, 78, 390}},
      // Right and bottom are exclusive: the first column or row of a display that follows another is
      // that display's.
      {"column seam",
       {primary, Screen(1920, 0, 1920, 1080, 1, false)},
       {1920, 500},
       "bottom",
       64,
       {2750, 924, 260, 52},
       {2750, 924, 260, 52}},
      {"row seam",
       {primary, Screen(0, 1080, 1920, 1080, 1, false)},
       {500, 1080},
       "bottom",
       64,
       {830, 2004, 260, 52},
       {830, 2004, 260, 52}},
      {"column seam at 150 %",
       {primary, Screen(1920, 0, 2880, 1620, 1.5f, false)},
       {1920, 500},
       "bottom",
       64,
       {2750, 924, 260, 52},
       {3165, 1386, 390, 78}},
      {"last column before the seam",
       {primary, Screen(1920, 0, 1920, 1080, 1, false)},
       {1919, 500},
       "bottom",
       64,
       {830, 924, 260, 52},
       {830, 924, 260, 52}},
      // Outside every display: the nearest one (here the second, to the right) takes the capsule.
      {"pointer outside",
       {primary, Screen(1920, 0, 1920, 1080, 1, false)},
       {5000, 300},
       "top",
       0,
       {2750, 0, 260, 52},
       {2750, 0, 260, 52}},
  };
  for (const Case& c : cases) {
    const Placement p = PlaceNearPointer(c.displays, c.pointer, ParseEdge(c.position), c.margin);
    EXPECT_EQ(p.units, c.units) << c.name << ": " << p.units.x << "," << p.units.y;
    EXPECT_EQ(p.physical, c.physical) << c.name << ": " << p.physical.x << "," << p.physical.y << " "
                                      << p.physical.w << "x" << p.physical.h;
  }
}

TEST(Placement, EmptyWorkAreaFallsBackToThePrimaryDisplay) {
  gui::Display broken = MakeDisplay(2, {1920, 0, 3840, 1080}, {1920, 0, 1920, 1080}, 1, false);
  const Placement p = PlaceNearPointer({Screen(0, 0, 1920, 1080, 1), broken}, {2500, 10}, Edge::kBottom, 64);
  EXPECT_EQ(p.units, (gui::Rect{830, 924, 260, 52}));
  EXPECT_EQ(PositionIn({10, 20, 0, 500}, {260, 52}, Edge::kBottom, 0).x, 10);
  // Narrower than the capsule: it starts at the work area's left edge.
  EXPECT_EQ(PositionIn({10, 20, 200, 500}, {260, 52}, Edge::kBottom, 0).x, 10);
}

TEST(Placement, ToPhysicalInvertsTheToolkitsUnits) {
  const std::vector<gui::Display> ds = {Screen(0, 0, 1920, 1080, 1),
                                        Screen(1920, -300, 2880, 1620, 1.5f, false)};
  for (gui::PixelPoint px :
       {gui::PixelPoint{2000, -100}, gui::PixelPoint{4799, 1319}, gui::PixelPoint{12, 34}}) {
    const gui::Point u = gui::PixelsToUnits(ds, px);
    const gui::Display& d = ds[gui::NearestDisplayIndex(ds, u)];
    const platform::PixelRect back = ToPhysical(d, {u.x, u.y, 10, 10});
    EXPECT_EQ(back.x, px.x);
    EXPECT_EQ(back.y, px.y);
  }
}

}  // namespace
}  // namespace vantrel::osd
