#include "gui/elide.h"

#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

// A shortened text fits its width with the ellipsis, starts as the text does, and is cut between whole
// characters; a text that fits is left alone.
TEST(ElideText, CutsBetweenCharactersAndFits) {
  Fonts& fonts = Fonts::Default();
  const TextStyle style{13};
  struct Case {
    std::string text;
    float width;
    bool cut;
  };
  const std::string cjk = "左下角切换虚拟桌面并且名字长到侧栏放不下";
  const Case cases[] = {
      {"短名", 200, false},
      {cjk, fonts.Measure(cjk, style).w, false},
      {cjk, 120, true},
      {"hotkey: ctrl+alt+d switches the desktop", 90, true},
      {"混合 mixed 文字 text 混合 mixed", 100, true},
      {cjk, 4, true},  // narrower than the ellipsis itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
    const std::string shown = ElideText(fonts, c.text, style, c.width);
    if (!c.cut) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "…");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0);
    // The next byte of the text starts a character: no UTF-8 sequence was split.
    EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80);
    if (!kept.empty()) {
      EXPECT_LE(fonts.Measure(shown, style).w, c.width + 0.5f);
    }
  }
}

}  // namespace
}  // namespace vantrel::gui
