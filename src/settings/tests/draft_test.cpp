#include "settings/draft.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "settings/tests/kinds.h"
#include "trigger/registry.h"

namespace vantrel::settings {
namespace {

using config::ParamValue;

class DraftTest : public ::testing::Test {
 protected:
};

config::ParamSpec Typed(std::string type) {
  config::ParamSpec s;
  s.Name = "p";
  s.Label = "参数";
  s.Type = std::move(type);
  return s;
}

config::ParamSpec Corner() { return testkinds::Kinds().triggers->Schema("mouse_corner").front(); }
config::ParamSpec Direction() { return testkinds::Kinds().triggers->Schema("mouse_edge_wheel").back(); }

TEST_F(DraftTest, DisplayTextToStoredValue) {
  struct Case {
    config::ParamSpec param;
    std::string text;
    std::optional<ParamValue> want;  // nullopt: absent
    std::string err;                 // non-empty: the expected error
  };
  const Case cases[] = {
      {Typed("int"), " 7 ", ParamValue(7.0), ""},
      {Typed("int"), "3.0", ParamValue(3.0), ""},
      {Typed("int"), "3e0", ParamValue(3.0), ""},
      {Typed("int"), "+2", ParamValue(2.0), ""},
      {Typed("int"), "", std::nullopt, ""},
      {Typed("int"), "3.5", std::nullopt, "必须是整数"},
      {Typed("int"), "abc", std::nullopt, "必须是整数"},
      {Typed("int"), "inf", std::nullopt, "必须是整数"},
      {Typed("int"), "0x10", std::nullopt, "必须是整数"},
      {Typed("int"), "1e400", std::nullopt, "必须是整数"},
      {Typed("bool"), "True", ParamValue(true), ""},
      {Typed("bool"), " 0 ", ParamValue(false), ""},
      {Typed("bool"), "yes", std::nullopt, "必须是 true 或 false"},
      {Typed("bool"), "  ", std::nullopt, ""},
      {Corner(), "右下角", ParamValue("bottom_right"), ""},
      {Corner(), "top_left", ParamValue("top_left"), ""},
      {Corner(), "middle", ParamValue("middle"), ""},
      {Corner(), "", std::nullopt, ""},
      {Direction(), "任意方向", std::nullopt, ""},  // its option is the empty text
      {Typed("string"), "  ", std::nullopt, ""},
      {Typed("string"), " a b ", ParamValue(" a b "), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param.Type + " " + c.text);
    auto got = displayToValue(c.text, c.param);
    if (!c.err.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.err);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, c.want);
    if (c.want && c.want->is_number()) {
      EXPECT_TRUE(got->value().is_number_float()) << "numbers are stored as the file reads them";
    }
  }
}

TEST_F(DraftTest, StoredValueToDisplayText) {
  const config::ParamSpec text = Typed("string");
  config::ParamSpec unlabelled = Corner();
  unlabelled.Labels.pop_back();  // labels no longer match the options: options are shown
  auto show = [](const ParamValue& v, const config::ParamSpec& param) { return valueToDisplay(&v, param); };
  EXPECT_EQ(valueToDisplay(nullptr, text), "");
  EXPECT_EQ(show(ParamValue(300.0), text), "300");
  EXPECT_EQ(show(ParamValue(0.25), text), "0.25");
  EXPECT_EQ(show(ParamValue(1e21), text), "1000000000000000000000");
  EXPECT_EQ(show(ParamValue(-4), text), "-4");
  EXPECT_EQ(show(ParamValue(true), text), "true");
  EXPECT_EQ(show(ParamValue::parse("[1,2]"), text), "[1,2]");
  EXPECT_EQ(show(ParamValue("bottom_left"), Corner()), "左下角");
  EXPECT_EQ(show(ParamValue("middle"), Corner()), "middle");
  EXPECT_EQ(show(ParamValue("bottom_left"), unlabelled), "bottom_left");
}

TEST_F(DraftTest, IntegerFields) {
  struct Case {
    std::string text;
    std::int64_t want;
    std::string err;
  };
  const Case cases[] = {
      {" 7 ", 7, ""},
      {"", 0, ""},
      {"+5", 5, ""},
      {"-1", 0, "优先级 不能为负数"},
      {"1.5", 0, "优先级 必须是整数：\"1.5\""},
      {" abc ", 0, "优先级 必须是整数：\"abc\""},
      {"9223372036854775808", 0, "优先级 必须是整数：\"9223372036854775808\""},
      {"+-3", 0, "优先级 必须是整数：\"+-3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parseIntField("优先级", c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.err);
    }
  }
}

TEST_F(DraftTest, UneditedDraftsBuildTheStoredRules) {
  for (const config::Rule& rule : config::Default().Rules) {
    SCOPED_TRACE(rule.ID);
    auto built = newRuleDraft(rule, testkinds::Kinds()).build();
    ASSERT_TRUE(built.ok()) << built.error().message();
    EXPECT_EQ(*built, rule);
  }
}

// What the editor has no field for, and stored forms it would write differently, survive an edit of
// another field.
TEST_F(DraftTest, EditKeepsWhatTheEditorDoesNotShow) {
  config::Rule r;
  r.ID = "r";
  r.Name = " spaced ";
  r.Enabled = true;
  r.Priority = 3;
  r.Trigger.Type = "mouse_corner";
  r.Trigger.Params = {{"corner", "top_left"}, {"legacy", ParamValue::parse("{\"a\":1}")}};
  r.Conditions.push_back({"time_window", config::Nullable<config::Params>({{"from", "08:00"}}, true)});
  config::ActionConfig a;
  a.Type = "volume_up";  // stored without parameters
  r.Actions.push_back(a);
  r.Actions.present = true;
  r.Fullscreen = "";  // left out of the file

  ruleDraft d = newRuleDraft(r, testkinds::Kinds());
  EXPECT_EQ(d.Fullscreen, kFullscreenIgnoreLabel);
  EXPECT_EQ(d.TriggerVals.at("threshold_px"), "32");  // the default shows
  d.Priority = "9";
  auto built = d.build();
  ASSERT_TRUE(built.ok()) << built.error().message();
  config::Rule want = r;
  want.Priority = 9;
  EXPECT_EQ(*built, want);

  // A changed value is stored in the editor's form; the untouched ones stay.
  d.TriggerVals.at("threshold_px") = "40";
  d.Actions[0].Vals.at("steps") = "6";
  d.Fullscreen = kFullscreenAllowLabel;
  built = d.build();
  ASSERT_TRUE(built.ok()) << built.error().message();
  EXPECT_EQ(built->Trigger.Params.at("threshold_px"), ParamValue(40.0));
  EXPECT_EQ(built->Trigger.Params.at("legacy"), r.Trigger.Params.at("legacy"));
  EXPECT_EQ(built->Conditions, r.Conditions);
  EXPECT_EQ(built->Actions[0].Params, (config::Params{{"steps", 6.0}}));
  EXPECT_EQ(built->Fullscreen, "allow");
  EXPECT_EQ(built->Name, " spaced ");  // untouched name is not trimmed
  d.Name = " renamed ";
  EXPECT_EQ(d.build()->Name, "renamed");
}

TEST_F(DraftTest, FirstErrorDecidesTheMessage) {
  config::Rule r = config::Default().Rules.front();
  ruleDraft d = newRuleDraft(r, testkinds::Kinds());
  d.Actions = {newActionDraft("volume_up", testkinds::Kinds()),
               newActionDraft("brightness_up", testkinds::Kinds()),
               newActionDraft("volume_down", testkinds::Kinds())};
  d.Actions[1].Vals.at("steps") = "x";
  d.Actions[2].Vals.at("steps") = "y";
  auto built = d.build();
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message(), "动作 2（亮度增加）：步长：必须是整数");

  d.setTriggerType("mouse_edge_wheel");
  d.TriggerVals.at("threshold_px") = "1.5";
  EXPECT_EQ(d.build().error().message(), "触发器：触发阈值(像素)：必须是整数");
  d.Priority = "abc";
  EXPECT_EQ(d.build().error().message(), "优先级 必须是整数：\"abc\"");
}

TEST_F(DraftTest, ChangingKindsStartsFromDefaults) {
  config::Rule r = config::Default().Rules.front();
  r.Trigger.Type = "mouse_corner";
  r.Trigger.Params = {{"corner", "top_right"}, {"threshold_px", 8.0}};
  ruleDraft d = newRuleDraft(r, testkinds::Kinds());
  EXPECT_EQ(d.TriggerVals.at("corner"), "右上角");
  d.setTriggerType("hotkey");
  d.setTriggerType("mouse_corner");
  EXPECT_EQ(d.TriggerVals.at("corner"), "左下角");
  EXPECT_EQ(d.TriggerVals.at("threshold_px"), "32");
  auto built = d.build();
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->Trigger.Params.at("corner"), "bottom_left");

  actionDraft a = newActionDraft("switch_virtual_desktop", testkinds::Kinds());
  EXPECT_EQ(a.Vals.at("mode"), "来回切换");
  a.setType("launch_application");
  EXPECT_EQ(a.Vals, (ValueMap{{"path", ""}, {"wait", ""}}));
}

TEST_F(DraftTest, ActionNamesFollowTheRegistry) {
  const std::vector<std::string> names = actionNames(testkinds::Kinds());
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "亮度增加");
  EXPECT_EQ(actionIDByName("切换虚拟桌面", testkinds::Kinds()), "switch_virtual_desktop");
  EXPECT_EQ(actionIDByName("没有这个", testkinds::Kinds()), "没有这个");
}

}  // namespace
}  // namespace vantrel::settings
