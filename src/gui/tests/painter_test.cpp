#include "gui/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "gui/icon.h"
#include "gui/path.h"

namespace vantrel::gui {
namespace {

TEST(Painter, FillsRoundedRectWithAntialiasedCorners) {
  Bitmap b(40, 40);
  Painter p(b);
  p.FillRect({5, 5, 30, 30}, Color::Hex(0xFF0000), 10);
  EXPECT_EQ(b.ColorAt(20, 20), Color::Hex(0xFF0000));
  EXPECT_EQ(b.ColorAt(20, 5), Color::Hex(0xFF0000));  // top edge, away from the corners
  EXPECT_EQ(b.ColorAt(5, 5).a, 0);                    // cut corner
  EXPECT_EQ(b.ColorAt(4, 20).a, 0);
  // Somewhere on the corner arc the coverage is partial.
  int partial = 0;
  for (int y = 5; y < 15; ++y) {
    for (int x = 5; x < 15; ++x) {
      std::uint8_t a = b.ColorAt(x, y).a;
      partial += (a > 0 && a < 255);
    }
  }
  EXPECT_GE(partial, 8);
}

// A stroke composes only near its outline; every pixel must still come out as the whole ring, outer
// shape less inner shape, composed over its full box would give.
TEST(Painter, StrokeMatchesTheWholeRingPixelForPixel) {
  struct Case {
    Rect r;
    float width, radius, scale;
  };
  for (const Case c :
       {Case{{3, 4, 60, 40}, 1, 8, 1}, Case{{3.3f, 4.6f, 60.2f, 40.7f}, 1, 8, 1.5f},
        Case{{2, 2, 50, 30}, 2.5f, 0, 1.25f}, Case{{1, 1, 12, 9}, 4, 6, 2}, Case{{5, 5, 40, 40}, 1, 30, 1}}) {
    SCOPED_TRACE(testing::Message() << c.r.x << "," << c.r.y << " " << c.r.w << "x" << c.r.h << " w"
                                    << c.width << " r" << c.radius << " @" << c.scale);
    const Color color = Color::Hex(0x3366CC);
    Bitmap got(140, 100, 0xFF202020);
    Painter(got, c.scale).StrokeRect(c.r, color, c.width, c.radius);

    Bitmap want(140, 100, 0xFF202020);
    Painter p(want, c.scale);
    const RRect outer = p.ToDevice(c.r, c.radius);
    const RRect inner = p.ToDevice(c.r.Inset(c.width), std::max(0.f, c.radius - c.width));
    CoverageMask ring;
    ring.box = {0, 0, 140, 100};
    ring.cov.assign(std::size_t{140} * 100, 0.f);
    std::vector<float> in(140);
    for (int y = 0; y < 100; ++y) {
      float* row = ring.cov.data() + static_cast<std::size_t>(y) * 140;
      RRectRow(outer, y, 0, 140, row, false);
      RRectRow(inner, y, 0, 140, in.data(), false);
      for (int x = 0; x < 140; ++x) {
        row[x] = std::max(0.f, row[x] - in[x]);
      }
    }
    p.FillMask(ring, Paint::Solid(color), {});
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 140; ++x) {
        differing += got.ColorAt(x, y) == want.ColorAt(x, y) ? 0 : 1;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(Painter, ScaleMultipliesCoordinates) {
  Bitmap b(30, 30);
  Painter p(b, 1.5f);
  p.FillRect({10, 10, 4, 4}, Color::Hex(0x00FF00));
  EXPECT_EQ(b.ColorAt(15, 15).g, 255);
  EXPECT_EQ(b.ColorAt(21, 21).a, 0);
  EXPECT_EQ(b.ColorAt(14, 14).a, 0);
}

TEST(Painter, NestedRoundedClipsKeepFillInside) {
  Bitmap b(100, 100);
  Painter p(b);
  p.PushClip({10, 10, 80, 80}, 20);
  p.PushClip({0, 0, 50, 100});
  p.FillRect({0, 0, 100, 100}, Color::Hex(0x0000FF));
  p.PopClip();
  p.PopClip();
  EXPECT_EQ(b.ColorAt(30, 50).b, 255);
  EXPECT_EQ(b.ColorAt(60, 50).a, 0);  // outside the inner clip
  EXPECT_EQ(b.ColorAt(5, 50).a, 0);   // outside the outer clip
  EXPECT_EQ(b.ColorAt(11, 11).a, 0);  // in the outer clip's rounded corner
  EXPECT_EQ(b.ColorAt(30, 10).b, 255);
  // After popping, drawing is unclipped again.
  p.FillRect({95, 95, 5, 5}, Color::Hex(0x0000FF));
  EXPECT_EQ(b.ColorAt(97, 97).b, 255);
}

TEST(Painter, StrokeLeavesInteriorUntouched) {
  Bitmap b(50, 50);
  Painter p(b);
  p.StrokeRect({10, 10, 30, 30}, Color::Hex(0xFFFFFF), 2, 6);
  EXPECT_EQ(b.ColorAt(25, 10).a, 255);
  EXPECT_EQ(b.ColorAt(25, 11).a, 255);
  EXPECT_EQ(b.ColorAt(25, 12).a, 0);
  EXPECT_EQ(b.ColorAt(25, 25).a, 0);
  EXPECT_EQ(b.ColorAt(39, 25).a, 255);
}

TEST(Painter, LinearGradientFollowsAngle) {
  Bitmap b(10, 100);
  Painter p(b);
  // 180°: first stop at the top.
  p.FillRect({0, 0, 10, 100}, Paint::Linear(180, {{0, Color::Hex(0xFF0000)}, {1, Color::Hex(0x0000FF)}}));
  EXPECT_GT(b.ColorAt(5, 1).r, 240);
  EXPECT_GT(b.ColorAt(5, 98).b, 240);
  Color mid = b.ColorAt(5, 50);
  EXPECT_NEAR(mid.r, 127, 6);
  EXPECT_NEAR(mid.b, 127, 6);
  // 0°: the first stop at the bottom; a transparent end leaves the top alone.
  Bitmap c(10, 100);
  Painter q(c);
  q.FillRect({0, 0, 10, 100}, Paint::Linear(0, {{0, Color::Black(200)}, {0.5f, Color::Black(0)}}));
  EXPECT_NEAR(c.ColorAt(5, 99).a, 200, 4);
  EXPECT_EQ(c.ColorAt(5, 20).a, 0);
}

TEST(Painter, RadialGradientFadesFromCentre) {
  Bitmap b(100, 100);
  Painter p(b);
  p.FillRect({0, 0, 100, 100}, Paint::Radial({50, 50}, 40, {{0, Color::White(200)}, {1, Color::White(0)}}));
  EXPECT_NEAR(b.ColorAt(50, 50).a, 200, 4);
  EXPECT_NEAR(b.ColorAt(70, 50).a, 100, 6);
  EXPECT_EQ(b.ColorAt(95, 50).a, 0);
}

TEST(Painter, BitmapCoversBoxKeepingAspect) {
  Bitmap src(4, 2);  // left half red, right half blue
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      src.row(y)[x] = Premultiply(x < 2 ? Color::Hex(0xFF0000) : Color::Hex(0x0000FF));
    }
  }
  Bitmap b(40, 40);
  Painter p(b);
  p.DrawBitmap(src, {0, 0, 40, 40});
  // Scaled to height 40: width 80, centred, so the box sees the middle 40 columns.
  EXPECT_GT(b.ColorAt(5, 20).r, 200);
  EXPECT_GT(b.ColorAt(35, 20).b, 200);
  EXPECT_EQ(b.ColorAt(0, 0).a, 255);
}

TEST(Painter, BackdropBlurSoftensOnlyInsideItsBox) {
  Bitmap b(60, 30);
  Painter p(b);
  p.FillRect({0, 0, 30, 30}, Color::Hex(0x000000));
  p.FillRect({30, 0, 30, 30}, Color::Hex(0xFFFFFF));
  p.BackdropBlur({10, 0, 40, 30}, 8);
  Color edge = b.ColorAt(30, 15);
  EXPECT_GT(edge.r, 60);
  EXPECT_LT(edge.r, 200);
  EXPECT_EQ(b.ColorAt(2, 15), Color::Hex(0x000000));  // outside: sharp
  EXPECT_EQ(b.ColorAt(57, 15), Color::Hex(0xFFFFFF));
  // The same box over other pixels is blurred anew, not taken from the previous result.
  p.FillRect({0, 0, 60, 30}, Color::Hex(0x00FF00));
  p.BackdropBlur({10, 0, 40, 30}, 8);
  EXPECT_EQ(b.ColorAt(30, 15), Color::Hex(0x00FF00));
}

TEST(Icon, ParsesEveryCommandForm) {
  struct Case {
    const char* d;
    bool ok;
  };
  const Case cases[] = {
      {"M1 2L3 4H5V6Z", true},
      {"m1,2l3,4h5v6z", true},
      {"M0 0C1 1 2 2 3 3S5 5 6 6", true},
      {"M0 0Q1 1 2 2T4 4t1 1", true},
      {"M10 10a5 5 0 1 1-10 0A5 5 0 0010 10", true},
      {"M-.5.5l1e1-2e-1", true},
      {"M1 2 3 4 5 6", true},  // implicit line-to after a move
      {"L1", false},
      {"M1 2 X", false},
      {"M1 2 A1 1 0 2 0 3 3", false},  // bad flag
      {"1 2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSvgPath(c.d).ok(), c.ok) << c.d;
  }
  EXPECT_EQ(ParseSvgPath("1 2").error().message(), "svg path: expected a command at offset 0");
}

TEST(Icon, RelativeCommandsEndWhereAbsoluteOnesDo) {
  auto a = ParseSvgPath("M2 2 L10 2 L10 10 Z");
  auto r = ParseSvgPath("m2 2 h8 v8 z");
  ASSERT_TRUE(a.ok() && r.ok());
  auto fa = a->Flatten({}), fr = r->Flatten({});
  ASSERT_EQ(fa.size(), 1u);
  ASSERT_EQ(fr.size(), 1u);
  ASSERT_EQ(fa[0].points.size(), fr[0].points.size());
  for (std::size_t i = 0; i < fa[0].points.size(); ++i) {
    EXPECT_FLOAT_EQ(fa[0].points[i].x, fr[0].points[i].x);
    EXPECT_FLOAT_EQ(fa[0].points[i].y, fr[0].points[i].y);
  }
}

TEST(Icon, DrawsFillAndRoundCappedStrokesScaled) {
  Icon icon;
  ASSERT_TRUE(icon.AddFill("M0 0h12v24H0z").ok());
  ASSERT_TRUE(icon.AddStroke("M16 12h4", 4).ok());
  Bitmap b(48, 48);
  Painter p(b);
  icon.Draw(p, {0, 0, 48, 48}, Color::White());
  EXPECT_EQ(b.ColorAt(10, 10).a, 255);  // the filled half, scaled ×2
  EXPECT_EQ(b.ColorAt(30, 10).a, 0);
  EXPECT_EQ(b.ColorAt(36, 24).a, 255);  // the stroke, 8 px thick
  EXPECT_GT(b.ColorAt(43, 24).a, 100);  // round cap beyond the end point (x = 40)
  EXPECT_EQ(b.ColorAt(36, 30).a, 0);
  // Arcs: a full circle drawn as two arcs is filled in its middle.
  Icon disc;
  ASSERT_TRUE(disc.AddFill("M16 12a4 4 0 1 1-8 0a4 4 0 1 1 8 0z").ok());
  Bitmap c(24, 24);
  Painter q(c);
  disc.Draw(q, {0, 0, 24, 24}, Color::White());
  EXPECT_EQ(c.ColorAt(12, 12).a, 255);
  EXPECT_EQ(c.ColorAt(12, 17).a, 0);
  EXPECT_EQ(c.ColorAt(17, 12).a, 0);
}

// Found by fuzzing: stroking this path gave outline points that are not numbers, and turning them
// into pixels was undefined. They are left out now; the rest of the shape still covers pixels.
TEST(PathRaster, PointsThatAreNotFiniteTakeNoPart) {
  const auto path = ParseSvgPath("M2 2C5 1 8 9 12 12S20 20 22 2Q18 8 12 20T2 2z m1-1h.5e1v-2e-1");
  ASSERT_TRUE(path.ok());
  const auto lines = path->Flatten(Affine::ScaleTranslate(64.0f / 24.0f, 0, 0));
  const IRect clip{0, 0, 64, 64};
  const CoverageMask stroke = RasterizePolygons(StrokePolylines(lines, 4.0f), clip);
  EXPECT_FALSE(stroke.box.empty());
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Polyline> odd = {{{{0, 0}, {10, 0}, {10, 10}}, true},
                                     {{{nan, 1}, {inf, 2}, {-1e30f, 1e30f}}, true}};
  const CoverageMask m = RasterizePolygons(odd, clip);
  EXPECT_GT(m.At(8, 3), 0.5f);

  // Also found by fuzzing: a control point at 2e23 asked for more curve segments than an int holds.
  const auto far = ParseSvgPath("M2 22e22 C5 1 8 9 12 12S20 20 22 2Q18 8 12 22e-1");
  ASSERT_TRUE(far.ok());
  const auto far_lines = far->Flatten(Affine::ScaleTranslate(64.0f / 24.0f, 0, 0));
  ASSERT_EQ(far_lines.size(), 1u);
  EXPECT_LE(far_lines[0].points.size(), 1u + 3 * 100);

  // And an arc from 1.4e112 away, whose sweep angle came out as NaN.
  const std::string arc =
      std::string("M3 10v4h4l5 5V5L7 10M2-114e112A4.5 4.5 0 0 0 14 8v8a3.4 44.77 0 0 0 2.5-4z");
  const auto nan_arc = ParseSvgPath(arc);
  ASSERT_TRUE(nan_arc.ok());
  (void)RasterizePolygons(
      StrokePolylines(nan_arc->Flatten(Affine::ScaleTranslate(64.0f / 24.0f, 0, 0)), 4.0f), clip);
}

}  // namespace
}  // namespace vantrel::gui
