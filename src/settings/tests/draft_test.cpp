/*
 * Checks the way between a stored rule and the text held by the editor's controls: single values
 * are converted in both directions, then whole rules go through NewRuleDraft, some edits and
 * Build. What Build returns is compared with the stored rule, so a field nobody touched must come
 * back as it was stored, and a default that is merely displayed must not be written. The trigger
 * schemas are the real ones, so expected texts such as 左下角 and 32 change with them.
 */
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

// A parameter without options, labels or default, so the conversion has just the type to go by.
config::ParamSpec Typed(std::string type) {
  config::ParamSpec s;
  s.name = "p";
  s.label = "参数";
  s.type = std::move(type);
  return s;
}

config::ParamSpec Corner() { return testkinds::Kinds().triggers->Schema("mouse_corner").front(); }
// Searched by name, so the schema may reorder its parameters, whereas Corner relies on its
// parameter being the first.
config::ParamSpec Direction() {
  for (const config::ParamSpec& p : testkinds::Kinds().triggers->Schema("mouse_edge_wheel")) {
    if (p.name == "direction") {
      return p;
    }
  }
  return {};
}

TEST_F(DraftTest, DisplayTextToStoredValue) {
  struct Case {
    config::ParamSpec param;
    std::string text;
    std::optional<ParamValue> want;  // nullopt: absent
    std::string err;                 // non-empty: the expected error
  };
  // Three outcomes are told apart: a value, absent (nullopt) and an error. Blank text means absent
  // for each type here, but text that isn't blank is stored with its spaces for a string, while
  // int and bool ignore them. A select turns a label into its option (右下角 gives bottom_right) and
  // passes unknown text such as middle through; refusing that is left to the kind's own check.
  // 1e400 is too large for a double and gets the same message as abc.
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
    SCOPED_TRACE(c.param.type + " " + c.text);
    auto got = DisplayToValue(c.text, c.param);
    if (!c.err.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.err);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(*got, c.want);
    // Comparing with 7.0 need not tell an integer 7 from a floating-point one, so the stored form
    // is checked separately.
    if (c.want && c.want->is_number()) {
      EXPECT_TRUE(got->value().is_number_float()) << "numbers are stored as the file reads them";
    }
  }
}

TEST_F(DraftTest, StoredValueToDisplayText) {
  const config::ParamSpec text = Typed("string");
  config::ParamSpec unlabelled = Corner();
  unlabelled.labels.pop_back();  // labels no longer match the options: options are shown
  // ValueToDisplay takes a pointer so that null can mean that nothing is stored; the lambda lends
  // it the address of a temporary, which lives until the call returns.
  auto show = [](const ParamValue& v, const config::ParamSpec& param) { return ValueToDisplay(&v, param); };
  EXPECT_EQ(ValueToDisplay(nullptr, text), "");
  EXPECT_EQ(show(ParamValue(300.0), text), "300");
  EXPECT_EQ(show(ParamValue(0.25), text), "0.25");
  // Large numbers are written out in full, without an exponent.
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
  // Blank text counts as 0, and one leading plus is accepted but not a sign after it.
  // 9223372036854775808 is 2^63, one more than an int64_t holds, and must be refused, not wrapped
  // or clamped. The message quotes the trimmed text, so " abc " appears as "abc"; a negative
  // number has its own message.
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
    auto got = ParseIntField("优先级", c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.err);
    }
  }
}

// Opening a rule and building it without an edit must change nothing, or a save would rewrite
// rules the user never touched.
TEST_F(DraftTest, UneditedDraftsBuildTheStoredRules) {
  for (const config::Rule& rule : config::Default().rules) {
    SCOPED_TRACE(rule.id);
    auto built = NewRuleDraft(rule, testkinds::Kinds()).Build();
    ASSERT_TRUE(built.ok()) << built.error().message();
    EXPECT_EQ(*built, rule);
  }
}

// What the editor has no field for, and stored forms it would write differently, survive an edit of
// another field.
TEST_F(DraftTest, EditKeepsWhatTheEditorDoesNotShow) {
  config::Rule r;
  r.id = "r";
  r.name = " spaced ";
  r.enabled = true;
  r.priority = 3;
  r.trigger.type = "mouse_corner";
  // The corner schema has no parameter named legacy; the draft has to carry it along unseen.
  r.trigger.params = {{"corner", "top_left"}, {"legacy", ParamValue::parse("{\"a\":1}")}};
  r.conditions.push_back({"time_window", config::Nullable<config::Params>({{"from", "08:00"}}, true)});
  config::ActionConfig a;
  a.type = "volume_up";  // stored without parameters
  r.actions.push_back(a);
  r.actions.present = true;
  r.fullscreen = "";  // left out of the file

  RuleDraft d = NewRuleDraft(r, testkinds::Kinds());
  EXPECT_EQ(d.fullscreen, kFullscreenIgnoreLabel);
  // The 32 is shown but not stored: the comparison with want below fails if Build adds it to the
  // parameters.
  EXPECT_EQ(d.trigger_vals.at("threshold_px"), "32");  // the default shows
  d.priority = "9";
  auto built = d.Build();
  ASSERT_TRUE(built.ok()) << built.error().message();
  config::Rule want = r;
  want.priority = 9;
  EXPECT_EQ(*built, want);

  // A changed value is stored in the editor's form; the untouched ones stay.
  d.trigger_vals.at("threshold_px") = "40";
  d.actions[0].vals.at("steps") = "6";
  d.fullscreen = kFullscreenAllowLabel;
  built = d.Build();
  ASSERT_TRUE(built.ok()) << built.error().message();
  EXPECT_EQ(built->trigger.params.at("threshold_px"), ParamValue(40.0));
  EXPECT_EQ(built->trigger.params.at("legacy"), r.trigger.params.at("legacy"));
  EXPECT_EQ(built->conditions, r.conditions);
  // The method of volume_up also shows its default, keys, but was not edited, so steps is the one
  // parameter that gets stored.
  EXPECT_EQ(built->actions[0].params, (config::Params{{"steps", 6.0}}));
  EXPECT_EQ(built->fullscreen, "allow");
  EXPECT_EQ(built->name, " spaced ");  // untouched name is not trimmed
  d.name = " renamed ";
  EXPECT_EQ(d.Build()->name, "renamed");
}

// Build reports one problem at a time and looks at the priority first, then the trigger, then the
// actions in list order. Each step below adds an error that ranks higher while the earlier ones
// stay in place.
TEST_F(DraftTest, FirstErrorDecidesTheMessage) {
  config::Rule r = config::Default().rules.front();
  RuleDraft d = NewRuleDraft(r, testkinds::Kinds());
  d.actions = {NewActionDraft("volume_up", testkinds::Kinds()),
               NewActionDraft("brightness_up", testkinds::Kinds()),
               NewActionDraft("volume_down", testkinds::Kinds())};
  // Index 1 is reported as 动作 2, since the message counts from one. The third action is wrong too,
  // but goes unmentioned.
  d.actions[1].vals.at("steps") = "x";
  d.actions[2].vals.at("steps") = "y";
  auto built = d.Build();
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message(), "动作 2（亮度增加）：步长：必须是整数");

  d.SetTriggerType("mouse_edge_wheel");
  d.trigger_vals.at("threshold_px") = "1.5";
  EXPECT_EQ(d.Build().error().message(), "触发器：触发阈值(像素)：必须是整数");
  d.priority = "abc";
  EXPECT_EQ(d.Build().error().message(), "优先级 必须是整数：\"abc\"");
}

TEST_F(DraftTest, ChangingKindsStartsFromDefaults) {
  config::Rule r = config::Default().rules.front();
  r.trigger.type = "mouse_corner";
  r.trigger.params = {{"corner", "top_right"}, {"threshold_px", 8.0}};
  RuleDraft d = NewRuleDraft(r, testkinds::Kinds());
  EXPECT_EQ(d.trigger_vals.at("corner"), "右上角");
  // Going to another kind and back forgets the stored top_right and 8: the fields return to the
  // defaults 左下角 and 32 instead of the values the rule came with.
  d.SetTriggerType("hotkey");
  d.SetTriggerType("mouse_corner");
  EXPECT_EQ(d.trigger_vals.at("corner"), "左下角");
  EXPECT_EQ(d.trigger_vals.at("threshold_px"), "32");
  auto built = d.Build();
  ASSERT_TRUE(built.ok());
  // After a change of kind the default corner is written out, unlike an untouched default in a
  // stored rule.
  EXPECT_EQ(built->trigger.params.at("corner"), "bottom_left");

  ActionDraft a = NewActionDraft("switch_virtual_desktop", testkinds::Kinds());
  EXPECT_EQ(a.vals.at("mode"), "来回切换");
  a.SetType("launch_application");
  // The old kind's mode is gone, and parameters without a default start as empty text.
  EXPECT_EQ(a.vals, (ValueMap{{"path", ""}, {"wait", ""}}));
}

TEST_F(DraftTest, ActionNamesFollowTheRegistry) {
  const std::vector<std::string> names = ActionNames(testkinds::Kinds());
  ASSERT_GE(names.size(), 2u);
  // Names keep the order in which the kinds were registered; brightness_up is added first.
  EXPECT_EQ(names[0], "亮度增加");
  EXPECT_EQ(ActionIDByName("切换虚拟桌面", testkinds::Kinds()), "switch_virtual_desktop");
  // An unknown name comes back as it is, so the text is not lost.
  EXPECT_EQ(ActionIDByName("没有这个", testkinds::Kinds()), "没有这个");
}

}  // namespace
}  // namespace vantrel::settings
