#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace vantrel::config {
namespace {

bool holdsOnlyIntegers(const ParamValue& v) {
  if (v.is_number_float()) {
    return false;
  }
  if (v.is_structured()) {
    for (const auto& element : v) {
      if (!holdsOnlyIntegers(element)) {
        return false;
      }
    }
  }
  return true;
}

TEST(DefaultConfig, SixRulesInOrderWithIntegerParameters) {
  const Config c = Default();
  EXPECT_EQ(c.Version, 5);
  EXPECT_EQ(c.Global, (GlobalConfig{true, true, "system", "info", OSDConfig{"bottom", 64}}));
  std::vector<std::string> ids;
  for (const Rule& r : c.Rules) {
    ids.push_back(r.ID);
    EXPECT_TRUE(r.Conditions.empty());
    ASSERT_EQ(r.Actions.size(), 1u) << r.ID;
    for (const auto& [key, value] : r.Trigger.Params) {
      EXPECT_TRUE(holdsOnlyIntegers(value)) << r.ID << " " << key;
    }
    for (const auto& [key, value] : r.Actions[0].Params) {
      EXPECT_TRUE(holdsOnlyIntegers(value)) << r.ID << " " << key;
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"desktop-left-bottom", "volume-top-wheel-up",
                                           "volume-top-wheel-down", "hotkey-switch-desktop",
                                           "brightness-bottom-wheel-up", "brightness-bottom-wheel-down"}));
  EXPECT_FALSE(c.Rules[3].Enabled);
  EXPECT_EQ(c.Rules[3].Priority, 50);
  EXPECT_TRUE(c.Rules[3].Trigger.Params.at("hotkey") == "ctrl+alt+d");
  EXPECT_EQ(c.Rules[0].CooldownMs, 800);
  EXPECT_EQ(c.Rules[5], defaultBrightnessRule("down"));
}

TEST(DefaultConfig, BrightnessRuleBuilder) {
  const Rule up = defaultBrightnessRule("up");
  EXPECT_EQ(up.ID, "brightness-bottom-wheel-up");
  EXPECT_EQ(up.Name, "屏幕底部滚轮调亮");
  EXPECT_TRUE(up.Enabled);
  EXPECT_TRUE(up.Notify);
  EXPECT_EQ(up.Priority, 100);
  EXPECT_EQ(up.Trigger.Type, "mouse_edge_wheel");
  EXPECT_EQ(up.Trigger.Params, (Params{{"edge", "bottom"}, {"direction", "up"}, {"threshold_px", 32}}));
  ASSERT_EQ(up.Actions.size(), 1u);
  EXPECT_EQ(up.Actions[0].Type, "brightness_up");
  EXPECT_TRUE(up.Actions[0].Params.at("steps").is_number_integer());
  EXPECT_EQ(up.Actions[0].Params.at("steps"), 5);
  EXPECT_EQ(up.CooldownMs, 0);
  EXPECT_EQ(up.Fullscreen, "ignore");

  const Rule down = defaultBrightnessRule("down");
  EXPECT_EQ(down.Name, "屏幕底部滚轮调暗");
  EXPECT_EQ(down.Actions[0].Type, "brightness_down");
  EXPECT_TRUE(down.Trigger.Params.at("direction") == "down");
}

TEST(DefaultConfig, EveryCallReturnsFreshRecords) {
  Config first = Default();
  first.Rules[0].Actions[0].Params["mode"] = "next";
  first.Rules.clear();
  const Config second = Default();
  ASSERT_EQ(second.Rules.size(), 6u);
  EXPECT_TRUE(second.Rules[0].Actions[0].Params.at("mode") == "alternate");
}

TEST(GlobalSection, ValidateAndNormalize) {
  struct Case {
    std::string position;
    std::int64_t margin;
    std::vector<std::string> problems;
    std::string normalized_position;
    std::int64_t normalized_margin;
    int changed;
  };
  const Case cases[] = {
      {"center",
       1500,
       {"提示条位置 \"center\" 无效（应为 top/bottom/left/right）", "提示条边距 1500 超出范围（0–1000）"},
       "bottom",
       1000,
       2},
      {"", 64, {}, "bottom", 64, 0},
      {"left", -5, {"提示条边距 -5 超出范围（0–1000）"}, "left", 0, 1},
      {"Top", 0, {"提示条位置 \"Top\" 无效（应为 top/bottom/left/right）"}, "bottom", 0, 1},
      {"a\"b\n", 10, {"提示条位置 \"a\\\"b\\n\" 无效（应为 top/bottom/left/right）"}, "bottom", 10, 1},
      {"right", 1000, {}, "right", 1000, 0},
      {"top", 1001, {"提示条边距 1001 超出范围（0–1000）"}, "top", 1000, 1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.position + " " + std::to_string(tc.margin));
    Config c;
    c.Global.OSD = OSDConfig{tc.position, tc.margin};
    EXPECT_EQ(c.Validate(), tc.problems);
    EXPECT_EQ(c.Normalize(), tc.changed);
    EXPECT_EQ(c.Global.OSD.Position, tc.normalized_position);
    EXPECT_EQ(c.Global.OSD.Margin, tc.normalized_margin);
    EXPECT_TRUE(c.Validate().empty());
  }
}

}  // namespace
}  // namespace vantrel::config
