#include "gui/desktop.h"

#include <gtest/gtest.h>

#include "gui/headless/app_headless.h"

namespace vantrel::gui {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
};

TEST_F(DesktopTest, NearestDisplayIsTheClosestBoundsAndTheFirstOnATie) {
  // Two displays side by side with a gap of 100 pixels between them, the second one primary.
  headless::SetDisplays({
      MakeDisplay(1, {0, 0, 1000, 800}, {0, 0, 1000, 760}, 1, false),
      MakeDisplay(2, {1100, 0, 2100, 800}, {1100, 0, 2100, 760}, 1, true),
  });
  struct Case {
    Point p;
    std::int64_t id;
  };
  const Case cases[] = {
      {{10, 10}, 1},     {{999, 799}, 1},  {{1100, 0}, 2},
      {{1040, 400}, 1},  {{1060, 400}, 2}, {{1050, 400}, 1},  // equally far: the first
      {{-500, -500}, 1}, {{5000, 400}, 2}, {{1000, 400}, 1},  // right edge: outside, but the nearest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayNearestPoint(c.p).id, c.id) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(PrimaryDisplay().id, 2);
  EXPECT_EQ(Displays().size(), 2u);
}

TEST_F(DesktopTest, UnitsAreThePixelsOfEachDisplayDividedByItsScale) {
  headless::SetDisplays({
      MakeDisplay(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true),
      MakeDisplay(2, {1920, 0, 1920 + 3000, 2000}, {1920, 0, 4920, 1940}, 1.5f, false),
  });
  const Display hi = Displays()[1];
  EXPECT_EQ(hi.bounds, (Rect{1920, 0, 2000, 2000 / 1.5f}));
  EXPECT_EQ(hi.work_area.h, 1940 / 1.5f);
  EXPECT_EQ(hi.work_area_px.height(), 1940);

  headless::SetPointer({2220, 300});
  EXPECT_EQ(PointerPositionPx(), (PixelPoint{2220, 300}));
  const Point p = PointerPosition();
  EXPECT_FLOAT_EQ(p.x, 2120);
  EXPECT_FLOAT_EQ(p.y, 200);
  EXPECT_EQ(DisplayNearestPoint(p).id, 2);
  EXPECT_EQ(UnitsToPixels(Displays(), p), (PixelPoint{2220, 300}));

  headless::SetPointer({100, 100});
  EXPECT_FLOAT_EQ(PointerPosition().x, 100);
}

TEST_F(DesktopTest, WithoutDisplaysThereIsStillOneToPlaceOn) {
  headless::SetDisplays({});
  EXPECT_EQ(Displays().size(), 1u);
  EXPECT_TRUE(PrimaryDisplay().work_area.empty());
  EXPECT_TRUE(DisplayNearestPoint({5, 5}).bounds.empty());
}

}  // namespace
}  // namespace vantrel::gui
