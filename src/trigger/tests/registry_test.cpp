/*
 * Checks the table of trigger kinds from two sides: a hand-made kind shows how a lookup reaches a
 * factory and how failures come back, and the built-in list pins ids, order, names, parameter
 * schemas and defaults. For an id outside the table, DisplayName returns the id itself and Schema
 * and DefaultParams come back empty, while New returns an error. The last test leaves the registry
 * and feeds raw parameter values to ThresholdPx.
 */
#include "trigger/registry.h"

#include <gtest/gtest.h>

#include "trigger/builtins.h"
#include "trigger/params.h"

namespace vantrel::trigger {
namespace {

// A kind that only remembers how it was made; the real kinds register through their own code.
class FakeTrigger : public Trigger {
 public:
  explicit FakeTrigger(std::string hotkey) : hotkey_(std::move(hotkey)) {}
  std::string ID() const override { return "test_fake"; }
  base::Status Start(const base::Context&, EmitFunc) override { return {}; }
  base::Status Stop() override { return {}; }
  const std::string& hotkey() const { return hotkey_; }

 private:
  std::string hotkey_;
};

// The display list is static because the kinds are given its address and the registry, returned by
// value, outlives this call.
Registry Builtins() {
  static platform::DisplayChanges displays;
  return Registry(BuiltinKinds({base::Logger::Default(), &displays}));
}

TEST(TriggerRegistry, NewUsesTheFactoryAndReportsUnknownIds) {
  const Registry r(
      {{"test_fake", "测试", {}, [](const config::Params& p) -> base::Result<std::unique_ptr<Trigger>> {
          const auto it = p.find("hotkey");
          if (it == p.end()) {
            return base::Error("test_fake: missing hotkey");
          }
          return std::unique_ptr<Trigger>(new FakeTrigger(it->second.get<std::string>()));
        }}});
  EXPECT_TRUE(r.Known("test_fake"));
  EXPECT_FALSE(r.Known("Test_Fake"));

  auto made = r.New("test_fake", {{"hotkey", "ctrl+alt+d"}});
  ASSERT_TRUE(made.ok());
  // The cast back shows that this factory ran and that the parameter map reached it; another type
  // would throw std::bad_cast.
  EXPECT_EQ(dynamic_cast<FakeTrigger&>(**made).hotkey(), "ctrl+alt+d");
  EXPECT_EQ(r.DisplayName("test_fake"), "测试");

  auto refused = r.New("test_fake", {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "test_fake: missing hotkey");

  // No factory is found here, so the registry makes the error; kUnknownTriggerType lets a caller
  // tell it from a factory's refusal without parsing text.
  auto unknown = r.New("delay", {});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "unknown trigger type \"delay\"");
  EXPECT_TRUE(unknown.error().Is(kUnknownTriggerType));
}

TEST(TriggerRegistryDeathTest, SecondRegistrationStopsTheProgram) {
  // The threadsafe style runs the death test in a freshly started copy of the test program, so
  // threads of this process are not carried into it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto factory = [](const config::Params&) -> base::Result<std::unique_ptr<Trigger>> {
    return base::Error("never");
  };
  // The clash must end the program in the constructor, before a trigger is asked for.
  EXPECT_DEATH(Registry({{"test_twice", "", {}, factory}, {"test_twice", "", {}, factory}}),
               "trigger \"test_twice\" already registered");
}

TEST(TriggerRegistry, BuiltinKindsKeepTheListOrderAndTheirNames) {
  const Registry r = Builtins();
  // The order counts too: it is the list's own, as sorted ids would put hotkey first.
  EXPECT_EQ(r.IDs(), (std::vector<std::string>{"mouse_corner", "mouse_edge_wheel", "hotkey"}));

  EXPECT_EQ(r.DisplayName("hotkey"), "全局快捷键");
  EXPECT_EQ(r.DisplayName("mouse_corner"), "鼠标进入屏幕角落");
  EXPECT_EQ(r.DisplayName("mouse_edge_wheel"), "屏幕边缘滚轮");
  EXPECT_EQ(r.DisplayName("delay"), "delay");
}

TEST(TriggerRegistry, Schemas) {
  const Registry r = Builtins();
  const std::vector<ParamSchema> hotkey = r.Schema("hotkey");
  // ASSERT, not EXPECT, since the indexing below would read past the end of a shorter list.
  ASSERT_EQ(hotkey.size(), 1u);
  EXPECT_EQ(hotkey[0].name, "hotkey");
  EXPECT_EQ(hotkey[0].type, "hotkey");
  EXPECT_TRUE(hotkey[0].required);
  EXPECT_EQ(hotkey[0].default_value, config::ParamValue("ctrl+alt+d"));
  EXPECT_EQ(hotkey[0].help, "点击后按下组合键：ctrl/alt/shift/win 加一个字母或数字，如 ctrl+alt+d");

  const std::vector<ParamSchema> corner = r.Schema("mouse_corner");
  ASSERT_EQ(corner.size(), 7u);
  EXPECT_EQ(corner[0].name, "corner");
  EXPECT_TRUE(corner[0].required);
  // Options and labels pair by position, so bottom_left at index 2 goes with 左下角; reordering one
  // list needs the same change in the other.
  EXPECT_EQ(corner[0].options,
            (std::vector<std::string>{"top_left", "top_right", "bottom_left", "bottom_right"}));
  EXPECT_EQ(corner[0].labels, (std::vector<std::string>{"左上角", "右上角", "左下角", "右下角"}));
  EXPECT_EQ(corner[1].name, "screen");
  EXPECT_FALSE(corner[1].required);
  EXPECT_EQ(corner[2].name, "threshold_px");
  EXPECT_EQ(corner[2].type, "int");
  EXPECT_TRUE(corner[2].options.empty());
  // The gates after them; none has a default, so a new rule stores none and behaves as before.
  const std::vector<std::pair<std::string, std::string>> gates = {{"delay_ms", "int"},
                                                                  {"ignore_when_button_down", "bool"},
                                                                  {"outer_only", "bool"},
                                                                  {"modifiers", "string"}};
  for (std::size_t i = 0; i < gates.size(); ++i) {
    // The gates follow corner, screen and threshold_px, so gate 0 is at index 3 and gate 3 at
    // index 6, the last of seven.
    EXPECT_EQ(corner[3 + i].name, gates[i].first);
    EXPECT_EQ(corner[3 + i].type, gates[i].second);
    EXPECT_FALSE(corner[3 + i].required);
    EXPECT_FALSE(corner[3 + i].default_value.has_value()) << gates[i].first;
    EXPECT_FALSE(corner[3 + i].label.empty());
    EXPECT_FALSE(corner[3 + i].help.empty());
  }

  const std::vector<ParamSchema> edge = r.Schema("mouse_edge_wheel");
  ASSERT_EQ(edge.size(), 5u);
  EXPECT_EQ(edge[0].name, "edge");
  EXPECT_FALSE(edge[0].required);
  EXPECT_EQ(edge[1].name, "threshold_px");
  EXPECT_EQ(edge[1].help, "光标位于边缘该像素范围内才响应滚轮（默认 32）");
  EXPECT_EQ(edge[2].name, "direction");
  EXPECT_EQ(edge[2].options, (std::vector<std::string>{"", "up", "down"}));
  EXPECT_EQ(edge[2].labels, (std::vector<std::string>{"任意方向", "向上", "向下"}));
  EXPECT_EQ(edge[3].name, "modifiers");
  EXPECT_EQ(edge[4].name, "ignore_when_button_down");
  EXPECT_EQ(edge[4].type, "bool");
  EXPECT_FALSE(edge[3].default_value.has_value() || edge[4].default_value.has_value());

  EXPECT_TRUE(r.Schema("delay").empty());
}

TEST(TriggerRegistry, DefaultParams) {
  const Registry r = Builtins();
  const config::Params corner = r.DefaultParams("mouse_corner");
  // The map holds 3 entries against 7 in the schema, as parameters without a default are left out.
  EXPECT_EQ(corner, (config::Params{{"corner", "bottom_left"}, {"screen", "all"}, {"threshold_px", 32}}));
  // Equality alone may also hold for 32.0, so the stored kind is checked on its own.
  EXPECT_TRUE(corner.at("threshold_px").is_number_integer());
  EXPECT_EQ(r.DefaultParams("mouse_edge_wheel"),
            (config::Params{{"edge", "top"}, {"threshold_px", 32}, {"direction", ""}}));
  EXPECT_EQ(r.DefaultParams("hotkey"), (config::Params{{"hotkey", "ctrl+alt+d"}}));
  EXPECT_TRUE(r.DefaultParams("delay").empty());
}

TEST(TriggerParams, ThresholdAcceptsEveryNumberForm) {
  struct Case {
    const char* name;
    config::Params params;
    std::int32_t want;
  };
  // Numbers are cut toward zero, so 40.9 gives 40 and -2.5 gives -2; those outside 32 bits stop at
  // the nearer end, so -5000000000 gives -2147483648. NaN, a missing entry and values that are not
  // numbers, even the string "40", give the default 32. The unsigned case is 2^64 - 1, which would
  // be -1 if read as signed.
  const Case cases[] = {
      {"integer", {{"threshold_px", 40}}, 40},
      {"float from the file", {{"threshold_px", 40.0}}, 40},
      {"fraction truncated", {{"threshold_px", 40.9}}, 40},
      {"negative truncated toward zero", {{"threshold_px", -2.5}}, -2},
      {"string", {{"threshold_px", "40"}}, 32},
      {"boolean", {{"threshold_px", true}}, 32},
      {"null", {{"threshold_px", nullptr}}, 32},
      {"missing", {}, 32},
      {"huge float saturates", {{"threshold_px", 1e20}}, 2147483647},
      {"huge integer saturates", {{"threshold_px", -5000000000LL}}, -2147483647 - 1},
      {"unsigned beyond range", {{"threshold_px", 18446744073709551615ULL}}, 2147483647},
      {"NaN", {{"threshold_px", std::numeric_limits<double>::quiet_NaN()}}, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThresholdPx(c.params), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::trigger
