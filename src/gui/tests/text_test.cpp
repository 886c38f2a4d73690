#include "gui/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/log.h"

namespace vantrel::gui {
namespace {

constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(Fonts, LoadOnFirstUseWaitsForTheFirstText) {
  Fonts fonts;
  int searches = 0;
  fonts.LoadOnFirstUse(
      [&] {
        ++searches;
        return std::vector<FontFile>{{kCjkFont, 0, false}};
      },
      *base::Logger::Default());
  EXPECT_EQ(searches, 0);
  const TextLayout l = fonts.Layout("中", {14});
  EXPECT_EQ(searches, 1);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_NE(l.lines[0].glyphs[0].glyph, 0u);
  fonts.Measure("文", {14});
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(fonts.FacePaths(), std::vector<std::string>{kCjkFont});
}

// A font file cut short (a damaged download, a copy interrupted) is turned away instead of being read
// past its end; so are missing files and files that are no fonts at all.
TEST(Fonts, CoverageProbeAndLoadRejectBrokenFiles) {
  EXPECT_TRUE(Fonts::Covers(kCjkFont, 0, U'中'));
  EXPECT_FALSE(Fonts::Covers(kLatinFont, 0, U'中'));
  EXPECT_TRUE(Fonts::Covers(kLatinFont, 0, U'A'));
  const std::string cut = ::testing::TempDir() + "cut-font.ttc";
  const std::string junk = ::testing::TempDir() + "junk-font.ttf";
  {
    std::ifstream in(kCjkFont, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(cut, std::ios::binary) << head;
    std::ofstream(junk, std::ios::binary) << "not a font at all";
  }
  for (const std::string& path : {cut, junk, std::string("/nonexistent/font.ttf")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Fonts::Covers(path, 0, U'中'));
    Fonts fonts;
    EXPECT_EQ(fonts.Load({{path, 0, false}}), 0);
  }
  std::remove(cut.c_str());
  std::remove(junk.c_str());
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fonts_.Load({{kCjkFont, 0, false}}), 1) << "fonts-wqy-microhei missing"; }
  Fonts fonts_;
};

TEST_F(TextTest, MeasuresLatinAndChineseWithRealGlyphs) {
  TextStyle st{14, kWeightRegular, false};
  TextLayout l = fonts_.Layout("音量 37%", st);
  ASSERT_EQ(l.lines.size(), 1u);
  for (const PlacedGlyph& g : l.lines[0].glyphs) {
    EXPECT_NE(g.glyph, 0u);
  }
  Size a = fonts_.Measure("设置", st);
  Size b = fonts_.Measure("设置窗口", st);
  EXPECT_NEAR(a.w, 28, 1.5);  // CJK glyphs are one em wide
  EXPECT_NEAR(b.w, 2 * a.w, 0.5);
  EXPECT_GT(a.h, 14);
  // Heavier weights take more room.
  EXPECT_GT(fonts_.Measure("Vantrel", {14, kWeightBold, false}).w, fonts_.Measure("Vantrel", st).w);
}

TEST_F(TextTest, TabularFiguresShareOneAdvance) {
  TextStyle tab{14, kWeightSemibold, true};
  EXPECT_FLOAT_EQ(fonts_.Measure("111%", tab).w, fonts_.Measure("888%", tab).w);
  EXPECT_FLOAT_EQ(fonts_.Measure("1", tab).w, fonts_.Measure("0", tab).w);
}

TEST_F(TextTest, WrapsAtSpacesAndBetweenChineseCharacters) {
  TextStyle st{12, kWeightRegular, false};
  TextLayout latin = fonts_.Layout("alpha beta gamma delta", st, 70);
  ASSERT_GE(latin.lines.size(), 2u);
  for (const TextLine& l : latin.lines) {
    EXPECT_LE(l.width, 70.01f);
  }
  EXPECT_EQ(latin.lines[1].begin, 11u);  // "gamma" starts the second line: "alpha beta " fits
  TextLayout cjk = fonts_.Layout("关闭后所有规则暂停，托盘程序仍常驻；保存后生效。", st, 100);
  ASSERT_GE(cjk.lines.size(), 3u);
  for (const TextLine& l : cjk.lines) {
    EXPECT_LE(l.width, 100.01f);
  }
  // Closing punctuation never starts a line.
  for (std::size_t i = 1; i < cjk.lines.size(); ++i) {
    std::string_view rest =
        std::string_view("关闭后所有规则暂停，托盘程序仍常驻；保存后生效。").substr(cjk.lines[i].begin);
    EXPECT_NE(rest.substr(0, 3), "，");
    EXPECT_NE(rest.substr(0, 3), "；");
  }
  EXPECT_EQ(fonts_.Layout("a\nb", st).lines.size(), 2u);
}

TEST_F(TextTest, CaretPositionsAndHitOffsetsAgree) {
  TextStyle st{13, kWeightRegular, false};
  const std::string text = "ab中c";
  TextLayout l = fonts_.Layout(text, st);
  const std::size_t stops[] = {0, 1, 2, 5, 6};
  float prev = -1;
  for (std::size_t s : stops) {
    float x = l.CaretX(s);
    EXPECT_GT(x, prev);
    EXPECT_EQ(l.OffsetAt(x + 0.4f), s);
    prev = x;
  }
  EXPECT_FLOAT_EQ(l.CaretX(6), l.width);
}

TEST_F(TextTest, DrawsInsideItsBoxWithShadowBelow) {
  Bitmap b(120, 40);
  Painter p(b);
  TextStyle st{16, kWeightBold, false};
  TextLayout l = fonts_.Layout("HHHH", st);
  TextShadow shadow{{0, 3}, 2, Color::Hex(0xFF0000)};
  fonts_.Draw(p, l, {10, 5}, Color::Hex(0x0000FF), 0, 0, &shadow);
  int blue = 0, red_below = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      Color c = b.ColorAt(x, y);
      if (c.b > 200 && c.r < 50 && c.a > 200) {
        ++blue;
        EXPECT_GE(x, 9);
        EXPECT_LT(x, 10 + l.width + 2);
      }
      if (c.r > 100 && static_cast<float>(y) > 5 + l.ascent) {
        ++red_below;
      }
    }
  }
  EXPECT_GT(blue, 50);
  EXPECT_GT(red_below, 5);
  // End alignment inside a fixed width puts the ink near the right edge.
  Bitmap c(120, 40);
  Painter q(c);
  fonts_.Draw(q, l, {0, 0}, Color::White(), 120, 1.f);
  int leftmost = 999;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (c.ColorAt(x, y).a > 128) {
        leftmost = std::min(leftmost, x);
      }
    }
  }
  EXPECT_NEAR(leftmost, 120 - l.width, 3);
}

TEST(TextFallback, WithoutFontsLogsMeasuresAndSkipsDrawing) {
  Fonts none;
  auto [log, sink] = base::NewMemoryLogger();
  EXPECT_EQ(none.LoadOrWarn({{"/nonexistent/font.ttf", 0, false}}, *log), 0);
  ASSERT_EQ(sink->Lines().size(), 1u);
  EXPECT_NE(sink->Lines()[0].find("level=WARN"), std::string::npos);
  EXPECT_NE(sink->Lines()[0].find("/nonexistent/font.ttf"), std::string::npos);
  EXPECT_FALSE(none.ok());
  Size s = none.Measure("abc", {10, kWeightRegular, false});
  EXPECT_GT(s.w, 0);
  EXPECT_GT(s.h, 0);
  Bitmap b(20, 20);
  Painter p(b);
  none.Draw(p, none.Layout("abc", {10}), {0, 0}, Color::White());
  EXPECT_EQ(b.ColorAt(5, 5).a, 0);
}

}  // namespace
}  // namespace vantrel::gui
