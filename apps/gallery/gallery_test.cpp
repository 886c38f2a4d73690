// The settings window as the gallery renders it (the product's own view over the default rules), with a
// few pixels pinned: pixels that prove where the layout put the boxes and which states (focus, hover,
// selection, an open drop-down) they are drawn in. None of them lies on a glyph, so a change of font
// does not break them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "gallery/views.h"
#include "gui/headless/headless_window.h"

namespace vantrel::gallery {
namespace {

struct Pin {
  const char* what;
  int x, y;
  std::uint32_t rgb;
};

void ExpectPins(const gui::Bitmap& b, const std::vector<Pin>& pins) {
  for (const Pin& p : pins) {
    const gui::Color c = b.ColorAt(p.x, p.y);
    EXPECT_EQ((std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b, p.rgb)
        << p.what << " at " << p.x << "," << p.y;
  }
}

// Renders the page at 1024 × 720 the way the gallery does, after `interact`.
const gui::Bitmap& Render(gui::headless::HeadlessWindow& w, SettingsPage& st, const gui::Theme& theme,
                          const std::function<void()>& interact) {
  w.SetTheme(theme);
  w.SetView([&](gui::Ui& u) { st.Draw(u); });
  w.Render();
  interact();
  return w.Render(true);
}

gui::WindowOptions PageWindow() {
  gui::WindowOptions o;
  o.size = {1024, 720};
  return o;
}

TEST(GalleryPictures, RulesPageKeepsItsPixels) {
  SettingsPage st;
  gui::headless::HeadlessWindow w(PageWindow());
  const gui::Bitmap& b = Render(w, st, gui::Theme::Light(), [&] {
    if (auto r = w.ui().Find("规则名称")) {
      w.Click({r->x + 60, r->bottom() + 20});  // focus the name
    }
    if (auto r = w.ui().Find("规则列表")) {
      w.PointerMove({r->x + 40, r->y + 36 * 2 + 100});  // hover a rule
    }
  });
  ExpectPins(b, {
                    {"brand box", 20, 40, 0x2F6FEB},
                    {"main area background", 600, 110, 0xF5F6F8},
                    {"save button, disabled (nothing edited)", 930, 47, 0xA1BEF6},
                    {"selected rule's bar", 16, 200, 0x2F6FEB},
                    {"selected rule", 150, 200, 0xDEE8FC},
                    {"hovered rule", 20, 300, 0xF7F7F7},
                    {"plain rule", 20, 330, 0xFFFFFF},
                    {"focused name input's edge", 312, 229, 0x2F6FEB},
                    {"focused name input's halo", 310, 229, 0xD9E5FB},
                    {"name input inside", 640, 229, 0xFFFFFF},
                });
}

TEST(GalleryPictures, GeneralPageWithOpenDropDownKeepsItsPixels) {
  SettingsPage st(settings::kGeneralPage);
  gui::headless::HeadlessWindow w(PageWindow());
  const gui::Bitmap& b = Render(w, st, gui::Theme::Dark(), [&] {
    if (auto r = w.ui().Find("出现位置")) {
      w.Click({r->x + 40, r->bottom() + 20});  // open the select
    }
  });
  ExpectPins(b, {
                    {"brand box", 20, 40, 0x4C8DFF},
                    {"main area background", 600, 110, 0x17181C},
                    {"save button, disabled", 930, 47, 0x345288},
                    {"open select's edge", 312, 570, 0x4C8DFF},
                    {"selected item of the list, opened above the select", 500, 440, 0x37393E},
                    {"list panel", 600, 530, 0x2A2C32},
                    {"engine switch knob, on", 960, 206, 0xFFFFFF},
                    {"autostart switch knob, off", 940, 272, 0xFFFFFF},
                    {"card beside the select", 640, 590, 0x202227},
                });
}

// A rule whose actions send keys: each action's editor is built from its kind's parameters, in the
// kind's Chinese words, with the values of the file.
TEST(GalleryPictures, KeyActionsShowTheirFields) {
  SettingsPage st(settings::kRulesPage, KeyRules());
  gui::WindowOptions o;
  o.size = {1024, 1560};
  gui::headless::HeadlessWindow w(o);
  Render(w, st, gui::Theme::Light(), [] {});
  for (const char* text : {"发送按键", "ctrl+win+right", "媒体键", "下一曲"}) {
    EXPECT_TRUE(w.ui().Find(text).has_value()) << text;
  }
  // The field's label, whatever mark a required field gets after it.
  const auto elements = w.ui().Elements();
  EXPECT_TRUE(std::any_of(elements.begin(), elements.end(),
                          [](const gui::ElementInfo& e) { return e.text.rfind("按键组合", 0) == 0; }));
  // The send-keys field sits above the media key's, in chain order.
  const auto keys = w.ui().Find("ctrl+win+right");
  const auto next = w.ui().Find("下一曲");
  ASSERT_TRUE(keys && next);
  EXPECT_LT(keys->y, next->y);
}

}  // namespace
}  // namespace vantrel::gallery
