/*
 * Pins the values that Default() and DefaultBrightnessRule() build, and the checks and repairs of
 * the global section. The default rules are read by index, so their order is tested along with
 * their contents, and the last one is compared with the builder's own result. Each test makes its
 * own Config; nothing is shared between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"

namespace vantrel::config {
namespace {

// Searches lists and objects to any depth for a floating-point number; strings, booleans and null
// pass. The type has to be asked for because 32 and 32.0 compare equal, so an equality check would
// not notice a float.
bool HoldsOnlyIntegers(const ParamValue& v) {
  if (v.is_number_float()) {
    return false;
  }
  if (v.is_structured()) {
    for (const auto& element : v) {
      if (!HoldsOnlyIntegers(element)) {
        return false;
      }
    }
  }
  return true;
}

TEST(DefaultConfig, SixRulesInOrderWithIntegerParameters) {
  const Config c = Default();
  EXPECT_EQ(c.version, 5);
  EXPECT_EQ(c.global, (GlobalConfig{true, true, "system", "info", OSDConfig{"bottom", 64}}));
  std::vector<std::string> ids;
  for (const Rule& r : c.rules) {
    ids.push_back(r.id);
    EXPECT_TRUE(r.conditions.empty());
    // Fatal, since actions[0] is read just below.
    ASSERT_EQ(r.actions.size(), 1u) << r.id;
    for (const auto& [key, value] : r.trigger.params) {
      EXPECT_TRUE(HoldsOnlyIntegers(value)) << r.id << " " << key;
    }
    for (const auto& [key, value] : r.actions[0].params) {
      EXPECT_TRUE(HoldsOnlyIntegers(value)) << r.id << " " << key;
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"desktop-left-bottom", "volume-top-wheel-up",
                                           "volume-top-wheel-down", "hotkey-switch-desktop",
                                           "brightness-bottom-wheel-up", "brightness-bottom-wheel-down"}));
  EXPECT_FALSE(c.rules[3].enabled);
  EXPECT_EQ(c.rules[3].priority, 50);
  EXPECT_TRUE(c.rules[3].trigger.params.at("hotkey") == "ctrl+alt+d");
  EXPECT_EQ(c.rules[0].cooldown_ms, 800);
  EXPECT_EQ(c.rules[5], DefaultBrightnessRule("down"));
}

TEST(DefaultConfig, BrightnessRuleBuilder) {
  const Rule up = DefaultBrightnessRule("up");
  EXPECT_EQ(up.id, "brightness-bottom-wheel-up");
  EXPECT_EQ(up.name, "屏幕底部滚轮调亮");
  EXPECT_TRUE(up.enabled);
  EXPECT_TRUE(up.notify);
  EXPECT_EQ(up.priority, 100);
  EXPECT_EQ(up.trigger.type, "mouse_edge_wheel");
  EXPECT_EQ(up.trigger.params, (Params{{"edge", "bottom"}, {"direction", "up"}, {"threshold_px", 32}}));
  ASSERT_EQ(up.actions.size(), 1u);
  EXPECT_EQ(up.actions[0].type, "brightness_up");
  EXPECT_TRUE(up.actions[0].params.at("steps").is_number_integer());
  EXPECT_EQ(up.actions[0].params.at("steps"), 5);
  EXPECT_EQ(up.cooldown_ms, 0);
  EXPECT_EQ(up.fullscreen, "ignore");

  const Rule down = DefaultBrightnessRule("down");
  EXPECT_EQ(down.name, "屏幕底部滚轮调暗");
  EXPECT_EQ(down.actions[0].type, "brightness_down");
  EXPECT_TRUE(down.trigger.params.at("direction") == "down");
}

TEST(DefaultConfig, EveryCallReturnsFreshRecords) {
  // Changes a nested value and then drops the rules: had the two calls shared records at either
  // level, the second result would show "next" or an empty list.
  Config first = Default();
  first.rules[0].actions[0].params["mode"] = "next";
  first.rules.clear();
  const Config second = Default();
  ASSERT_EQ(second.rules.size(), 6u);
  EXPECT_TRUE(second.rules[0].actions[0].params.at("mode") == "alternate");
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
  // Margins are clamped to 0–1000, so 1001 becomes 1000 and -5 becomes 0. Position names are
  // case-sensitive, and an invalid one becomes "bottom". An empty position is no problem and
  // filling it in is not counted: that row expects 0 changes, where "center" with 1500 expects 2.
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
    c.global.osd = OSDConfig{tc.position, tc.margin};
    // Validate has to come first, because Normalize repairs the record in place; the last check
    // shows that nothing is left to report.
    EXPECT_EQ(c.Validate(), tc.problems);
    EXPECT_EQ(c.Normalize(), tc.changed);
    EXPECT_EQ(c.global.osd.position, tc.normalized_position);
    EXPECT_EQ(c.global.osd.margin, tc.normalized_margin);
    EXPECT_TRUE(c.Validate().empty());
  }
}

}  // namespace
}  // namespace vantrel::config
