/*
 * Pins how a Config becomes JSON text and how such text becomes a Config again. Readable text goes
 * through MustRead into records, which MustWrite turns back into text for comparison; the trigger
 * tests use the trigger's own pair of functions. Texts that must be refused go to UnmarshalConfig
 * directly, because MustRead would record a test failure. Number types and the difference between
 * null and empty are followed closely, since a value that came back changed would alter the user's
 * file on the next save.
 */
#include "config/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "config/default_config_fixture.h"

namespace vantrel::config {
namespace {

// Fatal assertions need a function that returns void, so an unreadable text is recorded as a
// failure and an empty Config is returned in its place.
Config MustRead(std::string_view text) {
  auto c = UnmarshalConfig(text);
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().message());
  return c.ok() ? std::move(c).value() : Config{};
}

std::string MustWrite(const Config& c) {
  auto text = MarshalConfig(c);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().message());
  return text.ok() ? std::move(text).value() : std::string();
}

TEST(ConfigJson, DefaultFileIsPinnedByteForByte) {
  EXPECT_EQ(MustWrite(Default()), testing::kDefaultConfigJson);
}

TEST(ConfigJson, DefaultFileReadsBackWithFloatingPointNumbers) {
  const Config c = MustRead(testing::kDefaultConfigJson);
  EXPECT_EQ(c, Default());  // numbers compare by value: 32 == 32.0
  const ParamValue& threshold = c.rules[0].trigger.params.at("threshold_px");
  // The comparison above cannot see this difference: Default() holds the integer 32, while the
  // reader makes every parameter number checked here a double.
  EXPECT_TRUE(threshold.is_number_float());
  EXPECT_EQ(threshold.get<double>(), 32.0);
  EXPECT_TRUE(c.rules[1].actions[0].params.at("steps").is_number_float());
  // A whole double is written without a fraction, 32.0 as 32, so loading and saving the default
  // file leaves its bytes unchanged.
  EXPECT_EQ(MustWrite(c), testing::kDefaultConfigJson);
}

TEST(TriggerJson, FlattenedObject) {
  struct Case {
    const char* text;
    std::string type;
    Params params;
    const char* written;
  };
  // A trigger's kind and its parameters share one JSON object: "type" is taken out into its own
  // field and the other members become parameters. A missing or null "type" reads as an empty
  // kind, which is still written, so the text that comes back may hold a member the input lacked.
  // Keys are written in byte order, which puts "Type" before "type".
  const Case cases[] = {
      {R"({"type": "hotkey", "hotkey": "ctrl+alt+d"})",
       "hotkey",
       {{"hotkey", "ctrl+alt+d"}},
       R"({"hotkey":"ctrl+alt+d","type":"hotkey"})"},
      // "params" is an ordinary parameter here, not a nested map.
      {R"({"type": "mouse_corner", "params": {"corner": "top_left"}})",
       "mouse_corner",
       {{"params", {{"corner", "top_left"}}}},
       R"({"params":{"corner":"top_left"},"type":"mouse_corner"})"},
      {R"({"edge": "top", "threshold_px": 32})",
       "",
       {{"edge", "top"}, {"threshold_px", 32.0}},
       R"({"edge":"top","threshold_px":32,"type":""})"},
      // Only the exact spelling names the kind.
      {R"({"Type": "hotkey"})", "", {{"Type", "hotkey"}}, R"({"Type":"hotkey","type":""})"},
      {R"({"type": null, "a": [1, true, null]})",
       "",
       {{"a", {1.0, true, nullptr}}},
       R"({"a":[1,true,null],"type":""})"},
      {"null", "", {}, R"({"type":""})"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    auto t = UnmarshalTrigger(tc.text);
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->type, tc.type);
    EXPECT_EQ(t->params, tc.params);
    auto written = MarshalTrigger(*t, false);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, tc.written);
  }
}

TEST(TriggerJson, TypeTakesItsAlphabeticalPlaceAndBeatsAParameterOfThatName) {
  // The field wins over the parameter of the same name, and "type" is written once. It belongs
  // between "a" and "tz" because 'y' sorts before 'z'; writing it first or last would break the
  // key order.
  const TriggerConfig t{"hotkey", {{"a", 1}, {"type", "ignored"}, {"tz", 2}, {"u", 3}}};
  auto written = MarshalTrigger(t, false);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, R"({"a":1,"type":"hotkey","tz":2,"u":3})");
}

TEST(TriggerJson, NonStringTypeIsAnError) {
  // The last two texts are not objects at all. Null is the one other value that reads as a
  // trigger, an empty one, as the table of flattened objects shows.
  for (const char* text : {R"({"type": 5})", R"({"type": ["hotkey"]})", "[]", R"("hotkey")"}) {
    EXPECT_FALSE(UnmarshalTrigger(text).ok()) << text;
  }
}

TEST(ConfigJson, RecordMembersIgnoreLetterCaseAndUnknownMembers) {
  // Letter case is ignored for the members of records, but not for a trigger's "type" or for
  // parameter names, which are data. Members that are left out keep their zero value: "position"
  // stays empty although its neighbour "Margin" is given, and "notify" stays false.
  const Config c = MustRead(R"({
    "VERSION": 5, "extra": {"deep": [1, 2]},
    "Global": {"Log_Level": "debug", "OSD": {"Margin": 12}},
    "rules": [{"ID": "a", "Cooldown_MS": 250, "Priority": -3, "Enabled": true, "id2": "x",
               "Trigger": {"type": "hotkey"}, "Actions": [{"Type": "delay", "Params": {"ms": 5}}]}]
  })");
  EXPECT_EQ(c.version, 5);
  EXPECT_EQ(c.global.log_level, "debug");
  EXPECT_EQ(c.global.osd.margin, 12);
  EXPECT_EQ(c.global.osd.position, "");
  ASSERT_EQ(c.rules.size(), 1u);
  const Rule& r = c.rules[0];
  EXPECT_EQ(r.id, "a");
  EXPECT_EQ(r.cooldown_ms, 250);
  EXPECT_EQ(r.priority, -3);
  EXPECT_TRUE(r.enabled);
  EXPECT_FALSE(r.notify);
  EXPECT_EQ(r.trigger.type, "hotkey");
  ASSERT_EQ(r.actions.size(), 1u);
  EXPECT_EQ(r.actions[0].type, "delay");
  EXPECT_EQ(r.actions[0].params.at("ms"), 5.0);

  // Of two spellings of one member the later wins, also when an earlier spelling comes back.
  EXPECT_EQ(MustRead(R"({"rules": [{"id": "first", "ID": "second"}]})").rules[0].id, "second");
  // The order of appearance decides, not the spelling. A reader that kept one slot for each
  // spelling, in order of first sight, would apply "c" and then "b" here, and would end with
  // version 2 in the next check.
  EXPECT_EQ(MustRead(R"({"rules": [{"id": "a", "ID": "b", "id": "c"}]})").rules[0].id, "c");
  EXPECT_EQ(MustRead(R"({"version": 1, "Version": 2, "version": 5})").version, 5);
  const Config dup = MustRead(R"({"rules": [{"trigger": {"type": "a", "k": 1, "type": "b", "k": 2},
                                             "actions": [{"type": "x", "params": {"n": 1, "n": 2}}]}]})");
  // Exact repeats follow the same rule in a trigger and in an action's parameters, where each name
  // is kept as it is written.
  EXPECT_EQ(dup.rules[0].trigger.type, "b");
  EXPECT_EQ(dup.rules[0].trigger.params.at("k"), 2.0);
  EXPECT_EQ(dup.rules[0].actions[0].params.at("n"), 2.0);
}

// Reading cost once grew with the square of the members of one object (a 1 MiB file took seconds, and
// minutes under the sanitizers); it is one pass now, whatever the shape.
TEST(ConfigJson, HugeObjectsAndListsReadInOnePass) {
  // The same 90000 members, about 889 KB of text, go into the trigger, where they become
  // parameters, and into the root object, where they are unknown and dropped. Both paths have to
  // cope with the number. The text is larger than kMaxConfigSize, but that limit belongs to
  // LoadFile and does not apply to text passed in directly.
  std::string members;
  for (int i = 0; i < 90000; ++i) {
    members += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":1";
  }
  const Config c = MustRead(R"({"version": 5, "rules": [{"id": "r", "trigger": {"type": "hotkey", )" +
                            members + "}}], " + members + "}");
  ASSERT_EQ(c.rules.size(), 1u);
  EXPECT_EQ(c.rules[0].trigger.params.size(), 90000u);
  EXPECT_EQ(c.rules[0].trigger.params.at("89999"), 1.0);
}

TEST(ConfigJson, AbsentEmptyAndOmittedMembersOnTheWayBack) {
  const Config c = MustRead(R"({"version": 5, "rules": [
      {"id": "a", "trigger": {"type": "t"}, "conditions": [], "fullscreen": "", "actions": [{"type": "x"}]},
      {"id": "b", "trigger": {}, "conditions": [{"type": "c", "params": {}}], "fullscreen": "allow",
       "actions": [{"type": "y", "params": null}, {"type": "z", "params": {}}]},
      {"id": "c", "actions": []},
      {"id": "d", "actions": null}]})");
  ASSERT_EQ(c.rules.size(), 4u);
  // Parameters and actions tell null from empty. A missing member and an explicit null both read
  // as null, while {} and [] read as present but empty; the written text below has to keep the two
  // apart.
  EXPECT_TRUE(c.rules[0].actions[0].params.IsNull());
  EXPECT_TRUE(c.rules[1].actions[0].params.IsNull());
  EXPECT_FALSE(c.rules[1].actions[1].params.IsNull());
  EXPECT_FALSE(c.rules[2].actions.IsNull());
  EXPECT_TRUE(c.rules[3].actions.IsNull());
  EXPECT_TRUE(c.rules[3].trigger.params.empty());

  // Empty "conditions" and an empty "fullscreen" are left out, as rule "a" shows although its
  // input names both. The other members are written even at zero, so a short rule grows when it is
  // saved: {"id": "c", "actions": []} comes back with its trigger, flags, priority and cooldown.
  EXPECT_EQ(MustWrite(c), R"({
  "version": 5,
  "global": {
    "enabled": false,
    "notify": false,
    "theme": "",
    "log_level": "",
    "osd": {
      "position": "",
      "margin": 0
    }
  },
  "rules": [
    {
      "id": "a",
      "name": "",
      "enabled": false,
      "notify": false,
      "priority": 0,
      "trigger": {
        "type": "t"
      },
      "actions": [
        {
          "type": "x",
          "params": null
        }
      ],
      "cooldown_ms": 0
    },
    {
      "id": "b",
      "name": "",
      "enabled": false,
      "notify": false,
      "priority": 0,
      "trigger": {
        "type": ""
      },
      "conditions": [
        {
          "type": "c",
          "params": {}
        }
      ],
      "actions": [
        {
          "type": "y",
          "params": null
        },
        {
          "type": "z",
          "params": {}
        }
      ],
      "cooldown_ms": 0,
      "fullscreen": "allow"
    },
    {
      "id": "c",
      "name": "",
      "enabled": false,
      "notify": false,
      "priority": 0,
      "trigger": {
        "type": ""
      },
      "actions": [],
      "cooldown_ms": 0
    },
    {
      "id": "d",
      "name": "",
      "enabled": false,
      "notify": false,
      "priority": 0,
      "trigger": {
        "type": ""
      },
      "actions": null,
      "cooldown_ms": 0
    }
  ]
})");

  // A missing rule list is written as null, not left out, and an empty one stays [].
  for (const char* absent : {R"({"version": 5, "rules": null})", R"({"version": 5})"}) {
    EXPECT_NE(MustWrite(MustRead(absent)).find(R"("rules": null)"), std::string::npos) << absent;
  }
  EXPECT_NE(MustWrite(MustRead(R"({"version": 5, "rules": []})")).find(R"("rules": [])"), std::string::npos);
}

// Large objects take another way into their map than small ones; duplicates, names that share their
// first eight bytes and names of embedded zero bytes must come out the same on both.
TEST(ConfigJson, LargeParameterObjectsKeepTheLaterMemberAndByteOrder) {
  // With 3 members no "name-of" key repeats. With 100 the index wraps at 40, so those names occur
  // two or three times and the later value has to win.
  for (const int members : {3, 100}) {
    std::string object;
    for (int i = 0; i < members; ++i) {
      object += "\"name-of-" + std::to_string(i % 40) + "\": " + std::to_string(i) + ", ";
    }
    object += R"("a\u0000b": 1, "a": 2, "a\u0000b": 3, "aaaaaaaab": 4, "aaaaaaaa": 5, "aaaaaaaab": 6)";
    // The same members go to three places: the trigger's parameters, an object nested in them
    // under "n", and an action's parameters.
    std::string text = R"({"rules": [{"trigger": {"type": "t", )";
    text.append(object).append(R"(, "n": {)").append(object);
    text.append(R"(}}, "actions": [{"params": {)").append(object).append("}}]}]}");
    const Config c = MustRead(text);
    const Rule& r = c.rules[0];
    for (const Params* params : {&r.trigger.params, static_cast<const Params*>(&r.actions[0].params)}) {
      SCOPED_TRACE(members);
      EXPECT_EQ(params->at(std::string("a\0b", 3)), 3.0);
      EXPECT_EQ(params->at("aaaaaaaab"), 6.0);
      EXPECT_EQ(params->at("a"), 2.0);
      const int last = members - 1;
      // For 100 members the last index is 99, so "name-of-19" must hold 99, not 19 or 59.
      EXPECT_EQ(params->at("name-of-" + std::to_string(last % 40)), static_cast<double>(last));
      if (members > 40) {
        // Index 0 comes round at 40 and 80, and the last of them stays.
        EXPECT_EQ(params->at("name-of-0"), 80.0);
      }
      // Four distinct names come from the fixed tail, and the trigger has "n" besides. For 100
      // members that makes 40 + 4 + 1 = 45 in the trigger and 44 in the action; "type" is not
      // counted, being a field of its own.
      EXPECT_EQ(params->size(),
                static_cast<std::size_t>(std::min(members, 40) + 4 + (params == &r.trigger.params)));
    }
    const ParamValue& nested = r.trigger.params.at("n");
    EXPECT_EQ(nested.at(std::string("a\0b", 3)), 3.0);
    EXPECT_EQ(nested.at("aaaaaaaab"), 6.0);
    // The kind among the parameters, either way.
    const auto wrong = UnmarshalConfig(R"({"rules": [{"trigger": {)" + object + R"(, "type": 5}}]})");
    // A wrong kind must be noticed even when it comes last, after the parameters have been
    // collected.
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message(),
              "json: cannot unmarshal number 5 into field rules[0].trigger.type of type string");
    // The map's own order, whichever way the members came in.
    std::string previous;
    // Strictly less, so a key that was stored twice would fail here as well as one out of order.
    for (const auto& [key, value] : r.trigger.params) {
      EXPECT_LT(previous, key);
      previous = key;
    }
  }
}

TEST(ConfigJson, NumbersAndStringsInTheirWrittenForm) {
  Config c = MustRead(R"({"version": 5, "rules": [{"id": "a", "trigger": {"type": "t",
      "big": 1e21, "small": 0.0000001, "half": 0.5, "whole": 32.0, "neg": -7,
      "url": "https://x/?a=1&b=<2>", "sep": "\u2028\u2029", "ctl": "tab\there"}}]})");
  const std::string text = MustWrite(c);
  for (const char* member : {R"("big": 1e+21)", R"("small": 1e-7)", R"("half": 0.5)", R"("whole": 32)",
                             R"("neg": -7)", R"("url": "https://x/?a=1\u0026b=\u003c2\u003e")",
                             R"("sep": "\u2028\u2029")", R"("ctl": "tab\there")"}) {
    EXPECT_NE(text.find(member), std::string::npos) << member << "\n" << text;
  }
  // Escaping changes only the written form: reading gives back equal records and the plain URL.
  EXPECT_EQ(MustRead(text), c);
  EXPECT_EQ(MustRead(text).rules[0].trigger.params.at("url"), "https://x/?a=1&b=<2>");
}

TEST(ConfigJson, WrongTypesMakeTheTextUnreadable) {
  // An integer member takes only digits with an optional sign: 5.0 and 1e3 are refused although
  // their values are whole, and 9223372036854775808 is one more than a signed 64-bit integer
  // holds. 1e400 is beyond a double, so it fails even as a free parameter. The last rows are
  // faults of syntax: an unfinished or empty text, a second document, a trailing comma and a
  // comment.
  const char* cases[] = {
      R"({"version": "5"})",
      R"({"version": 5.5})",
      R"({"version": 5.0})",
      R"({"version": 9223372036854775808})",
      R"({"version": true})",
      R"({"global": []})",
      R"({"global": {"enabled": "true"}})",
      R"({"global": {"osd": {"margin": 1e3}}})",
      R"({"global": {"osd": "bottom"}})",
      R"({"rules": {}})",
      R"({"rules": [5]})",
      R"({"rules": [{"id": 1}]})",
      R"({"rules": [{"trigger": {"type": 5}}]})",
      R"({"rules": [{"trigger": []}]})",
      R"({"rules": [{"actions": {}}]})",
      R"({"rules": [{"actions": [{"params": []}]}]})",
      R"({"rules": [{"conditions": "none"}]})",
      R"({"rules": [{"trigger": {"x": 1e400}}]})",
      "[]",
      "5",
      "{",
      "",
      "{} {}",
      R"({"version": 5,})",
      "{\"version\": 5 // comment\n}",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(UnmarshalConfig(text).ok()) << text;
  }
  auto wrong = UnmarshalConfig(R"({"version": "5"})");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message(), "json: cannot unmarshal string into field version of type integer");
  auto fraction = UnmarshalConfig(R"({"rules": [{}, {"cooldown_ms": 1.5}]})");
  ASSERT_FALSE(fraction.ok());
  // The path counts list elements from zero, so the empty rule in front makes this one rules[1].
  EXPECT_EQ(fraction.error().message(),
            "json: cannot unmarshal number 1.5 into field rules[1].cooldown_ms of type integer");
  auto syntax = UnmarshalConfig("{");
  ASSERT_FALSE(syntax.ok());
  // Only a fragment of a syntax error is checked, whereas the type errors above are pinned in
  // full.
  EXPECT_NE(syntax.error().message().find("parse error"), std::string::npos) << syntax.error().message();
}

TEST(ConfigJson, NullLeavesScalarsAndRecordsAtZero) {
  const Config c =
      MustRead(R"({"version": null, "global": null, "rules": [null, {"id": null, "trigger": null}]})");
  // A null is taken as if the member were absent. A null inside the rule list still counts as an
  // element and becomes an empty rule, so the later rules keep their index.
  EXPECT_EQ(c.version, 0);
  ASSERT_EQ(c.rules.size(), 2u);
  EXPECT_EQ(c.rules[0], Rule{});
  EXPECT_EQ(c.rules[1].id, "");
  EXPECT_EQ(MustRead("null"), Config{});
}

TEST(ConfigJson, NestingDeeperThanTheLimitIsRefused) {
  // The brackets sit inside four open levels: the root object, the rule list, the rule and the
  // trigger.
  auto nested = [](int depth) {
    return R"({"rules": [{"trigger": {"x": )" + std::string(depth, '[') + std::string(depth, ']') + "}}]}";
  };
  // With those four levels this text reaches the limit exactly and must still be read.
  EXPECT_TRUE(UnmarshalConfig(nested(kMaxJsonDepth - 4)).ok());
  auto deep = UnmarshalConfig(nested(100000));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message(), "json: exceeded max depth 512");
  // Brackets inside strings do not count.
  EXPECT_TRUE(UnmarshalConfig(R"({"rules": [{"name": ")" + std::string(1000, '[') + R"(\"["}]})").ok());
}

TEST(ConfigJson, ValuesJsonCannotHoldAreNotWritten) {
  Config c = Default();
  // JSON has no form for infinity. The encoder has to report it, because Save encodes before it
  // touches the disk and so leaves the old file alone when this fails.
  c.rules[1].actions[0].params["steps"] = std::numeric_limits<double>::infinity();
  auto text = MarshalConfig(c);
  ASSERT_FALSE(text.ok());
  // A search from the end that may only match at position 0 is a test for the prefix; the rest of
  // the message is left open.
  EXPECT_EQ(text.error().message().rfind("json: unsupported value: ", 0), 0u) << text.error().message();
}

}  // namespace
}  // namespace vantrel::config
