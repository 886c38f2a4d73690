/*
 * Pins how a configuration becomes a snapshot of usable rules and how trigger events are then
 * compared with those rules. The snapshot tests pass a configuration, a set of trigger kinds and
 * an action maker to BuildSnapshot, then look at the surviving rules, the bad count and the global
 * switch; their makers report to a journal held by the fixture. The key and matching tests need no
 * fixture, since they call pure text and comparison functions on hand-made rules and events.
 * Larger tests are tables whose case name is printed on failure.
 */
#include "rule/snapshot.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "base/task.h"

#include "rule/match.h"
#include "rule/tests/fakes.h"

namespace vantrel::rule {
namespace {

using fakes::Act;
using fakes::HotkeyRule;
using fakes::Journal;
using fakes::MakeConfig;
using fakes::MakeRule;

class SnapshotTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so counts do not carry over. The makers
  // hold its address, so it has to outlive them.
  Journal journal_;
};

// Keeps the snapshot's order, so comparing the result checks sorting and filtering at once. The
// rules are raw pointers, so the snapshot must still be alive here.
std::vector<std::string> Ids(const Snapshot& s) {
  std::vector<std::string> out;
  for (const config::Rule* r : s.rules) {
    out.push_back(r->id);
  }
  return out;
}

// Priorities go in as 100, 50, 100, -5, 100 and must come out descending, with the three 100s in
// file order. An unstable sort could swap "first", "third" and "fourth".
TEST_F(SnapshotTest, SortsByPriorityKeepingFileOrderForTies) {
  auto snap =
      BuildSnapshot(MakeConfig({HotkeyRule("first", 100), HotkeyRule("second", 50), HotkeyRule("third", 100),
                                HotkeyRule("low", -5), HotkeyRule("fourth", 100)}),
                    fakes::TriggerKinds(), fakes::Maker(&journal_));
  EXPECT_EQ(Ids(*snap), (std::vector<std::string>{"first", "third", "fourth", "second", "low"}));
  EXPECT_EQ(snap->bad_count, 0);
  EXPECT_TRUE(snap->global_enabled);
}

// Each case is one valid rule with a small change. The table is used twice: rule by rule for the
// exact message, then as one configuration, so that ValidateRule and BuildSnapshot have to agree
// on what is bad.
TEST_F(SnapshotTest, ValidationReasonsInTheirOrder) {
  // Takes the rule by value, so every case starts from an unchanged copy of ok and the changes do
  // not add up.
  auto with = [](config::Rule r, auto change) {
    change(r);
    return r;
  };
  const config::Rule ok = HotkeyRule("ok");
  struct Case {
    const char* name;
    config::Rule rule;
    std::string reason;  // empty: valid
  };
  const Case cases[] = {
      {"valid", ok, ""},
      {"empty id", with(ok, [](config::Rule& r) { r.id.clear(); }), "empty rule id"},
      {"empty id wins over missing actions",
       with(ok,
            [](config::Rule& r) {
              // Two faults in one rule: the id is checked before the actions, and only the first
              // reason is reported.
              r.id.clear();
              r.actions.clear();
            }),
       "empty rule id"},
      {"unknown trigger", with(ok, [](config::Rule& r) { r.trigger.type = "keyboard"; }),
       "unknown trigger \"keyboard\""},
      {"trigger type without its kind", with(ok, [](config::Rule& r) { r.trigger.type = ""; }),
       "unknown trigger \"\""},
      {"no actions", with(ok, [](config::Rule& r) { r.actions.clear(); }), "rule has no actions"},
      {"condition", with(ok, [](config::Rule& r) { r.conditions.push_back(Act("process")); }),
       "conditions not supported in MVP"},
      {"fullscreen never", with(ok, [](config::Rule& r) { r.fullscreen = "never"; }),
       "invalid fullscreen value \"never\" (want ignore|allow)"},
      {"fullscreen letter case", with(ok, [](config::Rule& r) { r.fullscreen = "Allow"; }),
       "invalid fullscreen value \"Allow\" (want ignore|allow)"},
      {"fullscreen ignore", with(ok, [](config::Rule& r) { r.fullscreen = "ignore"; }), ""},
      {"fullscreen allow", with(ok, [](config::Rule& r) { r.fullscreen = "allow"; }), ""},
      {"unknown action", with(ok, [](config::Rule& r) { r.actions.push_back(Act("nope")); }),
       "action \"nope\": unknown action type \"nope\""},
      {"rejected parameters",
       with(ok,
            [](config::Rule& r) {
              // Goes in front of the action the rule already has, so the failing check is met
              // first. The expected text has two parts: the prefix naming the action type, and the
              // check's own message.
              r.actions.insert(r.actions.begin(), Act("record", {{"reject", true}}));
            }),
       "action \"record\": record: rejected"},
      {"disabled rules are checked too",
       with(ok,
            [](config::Rule& r) {
              // Turning a rule off does not excuse it from validation; its bad action is reported
              // as it would be for an enabled rule.
              r.enabled = false;
              r.actions = {Act("invalid")};
            }),
       "action \"invalid\": invalid: nope"},
      {"trigger parameters are not checked",
       with(ok,
            [](config::Rule& r) {
              // The trigger is judged by its type alone, so an unknown parameter with a null value
              // still leaves the rule valid.
              r.trigger.params = {{"bogus", nullptr}};
            }),
       ""},
  };
  std::vector<config::Rule> all;
  int bad = 0;
  for (const Case& c : cases) {
    const std::optional<base::Error> got =
        ValidateRule(c.rule, fakes::TriggerKinds(), fakes::Maker(&journal_));
    // No error is read as the empty string, which is how the table marks a valid rule.
    EXPECT_EQ(got ? got->message() : "", c.reason) << c.name;
    all.push_back(c.rule);
    // Counts the expected failures from the table itself, so adding a case needs no second edit.
    bad += c.reason.empty() ? 0 : 1;
  }
  auto snap = BuildSnapshot(MakeConfig(all), fakes::TriggerKinds(), fakes::Maker(&journal_));
  EXPECT_EQ(snap->bad_count, bad);
  // With 15 cases, 11 of them bad, 4 rules must remain. Those 4 share the id "ok", so this also
  // shows that a repeated id does not make a rule bad.
  EXPECT_EQ(snap->rules.size(), all.size() - static_cast<std::size_t>(bad));
}

TEST_F(SnapshotTest, ActionsAreMadeAndValidatedOneAfterTheOther) {
  // The first action fails its check: the second is never made.
  const config::Rule r =
      MakeRule("r", "hotkey", {}, {Act("record", {{"reject", true}}), Act("record"), Act("record")});
  // Starts the count from zero so that it covers the ValidateRule call below and nothing earlier.
  journal_.made = 0;
  ASSERT_TRUE(ValidateRule(r, fakes::TriggerKinds(), fakes::Maker(&journal_)).has_value());
  EXPECT_EQ(journal_.made.load(), 1);
}

// A factory or a check that throws costs its rule, recorded by the task guard, and nothing else.
TEST_F(SnapshotTest, ThrowingFactoryOrCheckMakesOnlyItsRuleBad) {
  std::vector<std::string> records;
  // Collects what the task guard reports. A missing stack would add " (no stack)" to the record
  // and break the comparison below, so the test also demands a stack.
  base::SetPanicHandler([&](std::string_view tag, std::string_view value, std::string_view stack) {
    records.push_back(std::string(tag) + ": " + std::string(value) + (stack.empty() ? " (no stack)" : ""));
  });
  // Wraps the fake maker and diverts a single type name to a throw; other types go through to the
  // inner maker, which the closure owns.
  NewActionFunc maker = [inner = fakes::Maker(&journal_)](const std::string& type) {
    if (type == "factory_throws") {
      throw std::runtime_error("factory broke");
    }
    return inner(type);
  };
  // Rule "a" throws while its action is being made, "c" while its second action is being checked.
  // The good rule "b" stands between them, so it must survive a failure before it and one after
  // it.
  auto snap = BuildSnapshot(
      MakeConfig({MakeRule("a", "hotkey", {}, {Act("factory_throws")}),
                  MakeRule("b", "hotkey", {}, {Act("record")}),
                  MakeRule("c", "hotkey", {}, {Act("record"), Act("record", {{"throw_in_check", true}})})}),
      fakes::TriggerKinds(), maker);
  // The handler refers to the local records vector, so it has to be taken out before this test
  // returns.
  base::SetPanicHandler(nullptr);
  EXPECT_EQ(snap->bad_count, 2);
  EXPECT_EQ(Ids(*snap), std::vector<std::string>{"b"});
  // One record for each failing rule, in file order, both under the tag of the building step.
  EXPECT_EQ(records, (std::vector<std::string>{"rule.BuildSnapshot: factory broke",
                                               "rule.BuildSnapshot: check broke"}));
}

// Disabled is not the same as bad: a valid rule that is off stays in the list, and the
// configuration's global switch is carried over separately.
TEST_F(SnapshotTest, DisabledValidRulesStayAndEmptyConfigs) {
  config::Rule off = HotkeyRule("off");
  off.enabled = false;
  auto snap =
      BuildSnapshot(MakeConfig({off}, /*enabled=*/false), fakes::TriggerKinds(), fakes::Maker(&journal_));
  EXPECT_EQ(Ids(*snap), std::vector<std::string>{"off"});
  EXPECT_FALSE(snap->global_enabled);

  auto empty = BuildSnapshot(MakeConfig({}, true), fakes::TriggerKinds(), fakes::Maker(&journal_));
  EXPECT_TRUE(empty->rules.empty());
  EXPECT_EQ(empty->bad_count, 0);
  EXPECT_TRUE(empty->global_enabled);

  // A null configuration is accepted and gives no rules with the global switch off, unlike the
  // empty configuration above, which keeps its switch on.
  auto none = BuildSnapshot(nullptr, fakes::TriggerKinds(), fakes::Maker(&journal_));
  EXPECT_TRUE(none->rules.empty());
  EXPECT_FALSE(none->global_enabled);
}

TEST_F(SnapshotTest, RulesPointIntoTheKeptConfiguration) {
  auto cfg = MakeConfig({HotkeyRule("a")});
  // Taken before the reset below, since cfg is null afterwards.
  const config::Rule* inside = &cfg->rules[0];
  auto snap = BuildSnapshot(cfg, fakes::TriggerKinds(), fakes::Maker(&journal_));
  // Gives up the test's own reference; from here the snapshot's share must keep the configuration
  // alive.
  cfg.reset();
  ASSERT_EQ(snap->rules.size(), 1u);
  // The same address, not just equal content, shows that the rule was not copied.
  EXPECT_EQ(snap->rules[0], inside);
  EXPECT_EQ(snap->rules[0]->id, "a");  // still alive: the snapshot holds its source
}

// The built-in configuration must pass validation whole. The list of ids also fixes its order
// after sorting, on which the index below relies.
TEST_F(SnapshotTest, DefaultRules) {
  auto snap = BuildSnapshot(std::make_shared<config::Config>(config::Default()), fakes::TriggerKinds(),
                            fakes::AcceptAll(&journal_));
  EXPECT_EQ(snap->bad_count, 0);
  EXPECT_EQ(Ids(*snap), (std::vector<std::string>{"desktop-left-bottom", "volume-top-wheel-up",
                                                  "volume-top-wheel-down", "brightness-bottom-wheel-up",
                                                  "brightness-bottom-wheel-down", "hotkey-switch-desktop"}));
  // Index 1 is "volume-top-wheel-up" by the order just checked.
  const config::Rule& up = *snap->rules[1];
  EXPECT_EQ(TriggerKey(up.trigger.type, up.trigger.params),
            "mouse_edge_wheel|{\"direction\":\"up\",\"edge\":\"top\",\"threshold_px\":32}");
}

// A key is the trigger type, a bar, and the parameters as JSON without spaces and with sorted
// names, so equal triggers give equal keys however they were written.
TEST(TriggerKey, CompactSortedAndNumberFormBlind) {
  EXPECT_EQ(TriggerKey("hotkey", {{"hotkey", "ctrl+alt+d"}}), "hotkey|{\"hotkey\":\"ctrl+alt+d\"}");
  // The parameters are given with threshold_px first and come out as direction, edge,
  // threshold_px.
  EXPECT_EQ(TriggerKey("mouse_edge_wheel", {{"threshold_px", 32}, {"edge", "top"}, {"direction", "up"}}),
            "mouse_edge_wheel|{\"direction\":\"up\",\"edge\":\"top\",\"threshold_px\":32}");

  config::Params a;
  a["threshold_px"] = 32;
  a["corner"] = "bottom_left";
  a["screen"] = "all";
  config::Params b;
  b["screen"] = "all";
  b["corner"] = "bottom_left";
  // Filled in another order and with 32.0 instead of 32; both must write 32, or the same trigger
  // would get two keys.
  b["threshold_px"] = 32.0;
  EXPECT_EQ(TriggerKey("mouse_corner", a), TriggerKey("mouse_corner", b));
  EXPECT_NE(TriggerKey("mouse_corner", a), TriggerKey("mouse_edge_wheel", a));
  // A real fraction has to show: 32.5 must not be cut to 32.
  b["threshold_px"] = 32.5;
  EXPECT_NE(TriggerKey("mouse_corner", a), TriggerKey("mouse_corner", b));

  EXPECT_EQ(TriggerKey("hotkey", {{"hotkey", "<a&b>"}}), "hotkey|{\"hotkey\":\"\\u003ca\\u0026b\\u003e\"}");
  EXPECT_EQ(TriggerKey("hotkey", {}), "hotkey|{}");
  // No JSON form: the empty encoding, never the text of a null.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(TriggerKey("x", {{"v", nan}}), "x|");
  EXPECT_EQ(TriggerKey("x", {{"v", -inf}}), "x|");
  // One infinite number deep in a list empties the whole encoding. The result "x|" stays distinct
  // from "x|{}", which stands for no parameters.
  EXPECT_EQ(TriggerKey("x", {{"list", {1, inf}}}), "x|");
  EXPECT_EQ(TriggerKey("x", {{"v", nullptr}}), "x|{\"v\":null}");
  // Sorting and number form apply at depth too: 2.0 becomes 2 in the list, and a comes before b in
  // the inner object.
  EXPECT_EQ(TriggerKey("x", {{"list", {1, 2.0, "z"}}, {"obj", {{"b", true}, {"a", nullptr}}}}),
            "x|{\"list\":[1,2,\"z\"],\"obj\":{\"a\":null,\"b\":true}}");
}

// Entries of the event's payload are compared with the rule's parameters of the same name. A name
// found on one side alone does not prevent a match: threshold_px is in no payload here, and a rule
// without direction takes both directions.
TEST(Match, PayloadEntriesAgainstTriggerParameters) {
  const config::Rule up =
      MakeRule("up", "mouse_edge_wheel", {{"edge", "top"}, {"direction", "up"}, {"threshold_px", 32}}, {});
  const config::Rule any = MakeRule("any", "mouse_edge_wheel", {{"edge", "top"}, {"threshold_px", 40.0}}, {});
  const config::Rule hotkey = MakeRule("hk", "hotkey", {{"hotkey", "ctrl+alt+d"}}, {});
  // One parameter of each scalar kind, to fix the text that each is compared by.
  const config::Rule numeric =
      MakeRule("n", "test", {{"n", 32.0}, {"i", 7}, {"b", true}, {"z", nullptr}}, {});

  auto ev = [](std::string type, std::map<std::string, std::string> payload) {
    // The conditions are left out, so these cases depend on type and payload alone.
    return trigger::Event{std::move(type), base::Clock::now(), std::move(payload)};
  };
  struct Case {
    const char* name;
    const config::Rule* rule;
    trigger::Event event;
    bool want;
  };
  const Case cases[] = {
      {"same edge and direction", &up, ev("mouse_edge_wheel", {{"edge", "top"}, {"direction", "up"}}), true},
      {"other direction", &up, ev("mouse_edge_wheel", {{"edge", "top"}, {"direction", "down"}}), false},
      {"other edge", &up, ev("mouse_edge_wheel", {{"edge", "bottom"}, {"direction", "up"}}), false},
      {"rule without direction sees up", &any, ev("mouse_edge_wheel", {{"edge", "top"}, {"direction", "up"}}),
       true},
      {"rule without direction sees down", &any,
       ev("mouse_edge_wheel", {{"edge", "top"}, {"direction", "down"}}), true},
      {"other type", &up, ev("mouse_corner", {{"edge", "top"}, {"direction", "up"}}), false},
      {"hotkey text", &hotkey, ev("hotkey", {{"hotkey", "ctrl+alt+d"}}), true},
      {"other hotkey text", &hotkey, ev("hotkey", {{"hotkey", "ctrl+alt+e"}}), false},
      {"letter case counts", &hotkey, ev("hotkey", {{"hotkey", "Ctrl+Alt+D"}}), false},
      {"empty payload compares nothing", &hotkey, ev("hotkey", {}), true},
      {"numbers by their text", &numeric,
       ev("test", {{"n", "32"}, {"i", "7"}, {"b", "true"}, {"z", "<nil>"}}), true},
      {"float text is shortest", &numeric, ev("test", {{"n", "32.0"}}), false},
      {"boolean text", &numeric, ev("test", {{"b", "1"}}), false},
  };
  // The float 32.0 has the text "32", so the payload "32" matches and "32.0" does not; likewise
  // true matches "true" but not "1".
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(*c.rule, c.event), c.want) << c.name;
  }
}

// Conditions are stricter than the payload: a condition without a value demands that the rule
// lacks that parameter, so the plain trigger does not fire the rule that wants ctrl.
TEST(Match, ConditionsMustBeTheRulesOwn) {
  // One corner, three rules: plain, with a key to hold, with a delay (as the file reads numbers).
  const config::Rule plain = MakeRule("plain", "mouse_corner", {{"corner", "top_left"}}, {});
  const config::Rule ctrl =
      MakeRule("ctrl", "mouse_corner", {{"corner", "top_left"}, {"modifiers", "ctrl"}}, {});
  const config::Rule slow =
      MakeRule("slow", "mouse_corner", {{"corner", "top_left"}, {"delay_ms", 600.0}}, {});
  // An empty optional means that the trigger has no such setting. The payload's screen entry is in
  // none of the rules and must not get in the way.
  auto ev = [](std::optional<config::ParamValue> modifiers, std::optional<config::ParamValue> delay) {
    return trigger::Event{"mouse_corner",
                          base::Clock::now(),
                          {{"corner", "top_left"}, {"screen", "all"}},
                          std::make_shared<const trigger::Conditions>(
                              trigger::Conditions{{"delay_ms", delay}, {"modifiers", modifiers}})};
  };
  struct Case {
    const char* name;
    const config::Rule* rule;
    trigger::Event event;
    bool want;
  };
  const Case cases[] = {
      {"plain trigger, plain rule", &plain, ev(std::nullopt, std::nullopt), true},
      {"plain trigger, rule with a key", &ctrl, ev(std::nullopt, std::nullopt), false},
      {"trigger with a key, plain rule", &plain, ev("ctrl", std::nullopt), false},
      {"trigger with a key, its rule", &ctrl, ev("ctrl", std::nullopt), true},
      {"other key", &ctrl, ev("alt", std::nullopt), false},
      {"delay by value, not number form", &slow, ev(std::nullopt, 600), true},
      {"other delay", &slow, ev(std::nullopt, 601), false},
      {"no conditions compares none", &ctrl, trigger::Event{"mouse_corner", base::Clock::now(), {}}, true},
  };
  // Values are compared as numbers here, so 600 matches the stored 600.0 while 601 does not. In
  // the last case the event has no conditions at all, and then even the rule with a key matches.
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(*c.rule, c.event), c.want) << c.name;
  }
}

// Fixes the text form used for comparing: whole floats lose their fraction, large ones take an
// exponent, the greatest unsigned 64-bit number keeps all its digits, and map names are sorted.
TEST(Match, DefaultText) {
  EXPECT_EQ(DefaultText(config::ParamValue(32)), "32");
  EXPECT_EQ(DefaultText(config::ParamValue(32.0)), "32");
  EXPECT_EQ(DefaultText(config::ParamValue(-0.5)), "-0.5");
  EXPECT_EQ(DefaultText(config::ParamValue(1e6)), "1e+06");
  EXPECT_EQ(DefaultText(config::ParamValue(18446744073709551615ULL)), "18446744073709551615");
  EXPECT_EQ(DefaultText(config::ParamValue(false)), "false");
  EXPECT_EQ(DefaultText(config::ParamValue(nullptr)), "<nil>");
  EXPECT_EQ(DefaultText(config::ParamValue::array({"a", 1, true})), "[a 1 true]");
  EXPECT_EQ(DefaultText(config::ParamValue{{"b", 2}, {"a", "x"}}), "map[a:x b:2]");
}

}  // namespace
}  // namespace vantrel::rule
