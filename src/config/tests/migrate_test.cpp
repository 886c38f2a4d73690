/*
 * Checks how an older config is brought to version 5, one version step after another, and which
 * inputs are refused. A version-1 config is built from JSON text with chosen volume steps and
 * cooldown, passed through Upgrade, and the result compared with expected values. Entry at a later
 * version is tested by overwriting the parsed config's version, so the same content meets fewer
 * steps. The failure cases use local registries, which keeps their fake steps out of the one
 * behind the free functions.
 */
#include "config/migrate.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "config/json.h"

namespace vantrel::config {
namespace {

// A version-1 file with one edge-wheel volume rule; `steps` and `cooldown` are JSON texts.
Config V1File(const std::string& steps, const std::string& cooldown, const std::string& extra_rule = "") {
  // Empty `steps` leaves out "params" altogether, which is a different input from a null `steps`.
  std::string params = steps.empty() ? "" : R"(, "params": {"steps": )" + steps + "}";
  const std::string text = R"({"version": 1, "global": {"enabled": true, "notify": false,
      "osd": {"position": "left", "margin": 10}}, "rules": [
      {"id": "vol", "notify": false, "cooldown_ms": )" +
                           cooldown + R"(, "trigger": {"type": "mouse_edge_wheel", "edge": "top"},
       "actions": [{"type": "volume_up")" +
                           params + R"(}]})" + extra_rule + "]}";
  auto c = UnmarshalConfig(text);
  // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
  // returns a value. After a failure the caller goes on with an empty Config.
  EXPECT_TRUE(c.ok()) << text;
  return c.ok() ? std::move(c).value() : Config{};
}

Config MustUpgrade(const Config& c) {
  auto up = Upgrade(c);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(up.ok()) << up.error().message();
  return up.ok() ? std::move(up).value() : Config{};
}

TEST(Migrations, VersionOneGainsEverythingUpToFive) {
  const Config in = V1File("1", "300");
  const Config before = in;
  const Config out = MustUpgrade(in);

  EXPECT_EQ(out.version, 5);
  EXPECT_TRUE(out.global.notify);
  EXPECT_TRUE(out.global.enabled);
  EXPECT_EQ(out.global.osd, (OSDConfig{"bottom", 64}));
  ASSERT_EQ(out.rules.size(), 3u);
  const ParamValue& steps = out.rules[0].actions[0].params.at("steps");
  // The type needs its own check: JSON numbers compare by value, so a 4.0 would pass the equality
  // below as well.
  EXPECT_TRUE(steps.is_number_integer());
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(out.rules[0].cooldown_ms, 0);
  EXPECT_EQ(out.rules[1], DefaultBrightnessRule("up"));
  EXPECT_EQ(out.rules[2], DefaultBrightnessRule("down"));
  for (const Rule& r : out.rules) {
    EXPECT_TRUE(r.notify) << r.id;
  }
  EXPECT_EQ(in, before);  // the input is left alone
  EXPECT_EQ(in.rules[0].actions[0].params.at("steps"), 1.0);
}

TEST(Migrations, VolumeStepsAndCooldowns) {
  struct Case {
    std::string steps;  // JSON text; empty: no "params" at all
    std::string cooldown;
    ParamValue want_steps;
    std::int64_t want_cooldown;
  };
  // Steps below 2, or not a number, become 4: 1.9 is replaced, while 2.9 is kept without rounding.
  // Cooldowns from 1 to 999 become 0; 1000, 0 and -5 stay as they are.
  const Case cases[] = {
      {"3", "300", 3.0, 0},  {"\"3\"", "300", 4, 0}, {"2.9", "1", 2.9, 0},
      {"1.9", "999", 4, 0},  {"0", "1000", 4, 1000}, {"-2", "0", 4, 0},
      {"null", "-5", 4, -5}, {"", "500", 4, 0},      {"1e300", "300", 1e300, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE("steps " + tc.steps + " cooldown " + tc.cooldown);
    const Config out = MustUpgrade(V1File(tc.steps, tc.cooldown));
    // A failed upgrade yields a Config without rules, so this stops the test before rules[0] is
    // read.
    ASSERT_FALSE(out.rules.empty());
    EXPECT_EQ(out.rules[0].actions[0].params.at("steps"), tc.want_steps);
    EXPECT_EQ(out.rules[0].cooldown_ms, tc.want_cooldown);
  }
}

TEST(Migrations, BrightnessRulesOnlyForEdgeWheelFilesWithoutBrightness) {
  // The text starts with a comma because V1File puts it straight after its own rule. The
  // brightness action stands second, in a hotkey rule, so looking only at first actions or at
  // edge-wheel rules would miss it and give 4 rules instead of 2.
  const std::string brightness_rule =
      R"(, {"id": "b", "trigger": {"type": "hotkey"}, "actions": [{"type": "delay"}, {"type": "brightness_down"}]})";
  EXPECT_EQ(MustUpgrade(V1File("4", "0", brightness_rule)).rules.size(), 2u);

  // Without an edge-wheel rule no brightness rules are added, yet the cooldown is still cleared
  // and the missing params are created with steps 4.
  auto no_edge = UnmarshalConfig(R"({"version": 1, "rules": [{"id": "h", "cooldown_ms": 300,
      "trigger": {"type": "hotkey", "hotkey": "ctrl+alt+v"}, "actions": [{"type": "volume_down"}]}]})");
  ASSERT_TRUE(no_edge.ok());
  const Config out = MustUpgrade(*no_edge);
  ASSERT_EQ(out.rules.size(), 1u);
  EXPECT_EQ(out.rules[0].cooldown_ms, 0);
  EXPECT_EQ(out.rules[0].actions[0].params, (Nullable<Params>(Params{{"steps", 4}}, true)));

  // A null rules list has no edge-wheel rule and stays null.
  auto empty = UnmarshalConfig(R"({"version": 1, "rules": null})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(MustUpgrade(*empty).rules.IsNull());
}

TEST(Migrations, LaterVersionsSkipTheEarlierSteps) {
  // From version 2 on, an edge-wheel rule without brightness gets no new rules and its steps stay.
  Config v2 = V1File("1", "300");
  v2.version = 2;
  const Config out = MustUpgrade(v2);
  ASSERT_EQ(out.rules.size(), 1u);
  EXPECT_EQ(out.rules[0].actions[0].params.at("steps"), 1.0);
  EXPECT_EQ(out.rules[0].cooldown_ms, 300);
  EXPECT_TRUE(out.rules[0].notify);
  EXPECT_TRUE(out.global.notify);

  // Entering at version 4 resets the OSD but leaves notify false, whereas entering at 2 turned it
  // on. The notify change therefore belongs to a step before 4.
  Config v4 = V1File("1", "300");
  v4.version = 4;
  v4.global.notify = false;
  const Config out4 = MustUpgrade(v4);
  EXPECT_EQ(out4.global.osd, (OSDConfig{"bottom", 64}));
  EXPECT_FALSE(out4.global.notify);
  EXPECT_FALSE(out4.rules[0].notify);
}

TEST(Migrations, VersionsWithoutAPath) {
  struct Case {
    std::int64_t version;
    const char* message;
  };
  const Case cases[] = {
      {0, "no migration from version 0 to 5"},
      {-1, "no migration from version -1 to 5"},
      {6, "config version 6 is newer than supported 5"},
      {9, "config version 9 is newer than supported 5"},
  };
  for (const Case& tc : cases) {
    Config c;
    c.version = tc.version;
    auto up = Upgrade(c);
    ASSERT_FALSE(up.ok()) << tc.version;
    EXPECT_EQ(up.error().message(), tc.message);
  }
  // A config already at the current version comes back unchanged, not as an error.
  Config current = Default();
  EXPECT_EQ(MustUpgrade(current), current);
}

TEST(MigrationRegistryDeathTest, SecondRegistrationStopsTheProgram) {
  // The threadsafe style runs the test binary anew for each death check instead of continuing in a
  // bare fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Version 4 already has its step in the shared registry, so a single further registration is
  // enough to stop the program.
  EXPECT_DEATH(RegisterMigration(4, [](const Config& c) -> base::Result<Config> { return c; }),
               "migration from version 4 already registered");
  MigrationRegistry registry;
  // Both registrations are inside the statement, so they run in the child process and the parent's
  // registry stays empty.
  EXPECT_DEATH(
      {
        registry.Register(7, [](const Config& c) -> base::Result<Config> { return c; });
        registry.Register(7, [](const Config& c) -> base::Result<Config> { return c; });
      },
      "migration from version 7 already registered");
}

TEST(MigrationRegistry, Failures) {
  MigrationRegistry registry;
  registry.Register(3, [](const Config&) -> base::Result<Config> { return base::Error("boom"); });
  registry.Register(4, [](const Config& c) -> base::Result<Config> { return c; });  // forgets the version
  Config c;
  c.version = 3;
  // The step's own error comes back prefixed with the version it started from.
  auto failed = registry.Upgrade(c);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "migrate v3: boom");
  c.version = 4;
  // A step that returns its input unchanged makes no progress from version 4, and this is reported
  // as an error rather than accepted or repeated.
  auto stuck = registry.Upgrade(c);
  ASSERT_FALSE(stuck.ok());
  EXPECT_EQ(stuck.error().message(), "migrate v4: result has version 4");
}

// Fractions are cut toward zero, so -2.9 gives -2, not -3. Values beyond int64 are clamped to its
// limits, since converting such a double directly is undefined behaviour in C++. Anything that is
// not a JSON number gives 0, including the string "3" and true.
TEST(Migrations, IntParam) {
  EXPECT_EQ(IntParam(3), 3);
  EXPECT_EQ(IntParam(2.9), 2);
  EXPECT_EQ(IntParam(-2.9), -2);
  EXPECT_EQ(IntParam(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(IntParam(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(IntParam(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(IntParam("3"), 0);
  EXPECT_EQ(IntParam(nullptr), 0);
  EXPECT_EQ(IntParam(true), 0);
}

}  // namespace
}  // namespace vantrel::config
