#include "platform/brightness.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/tests/fake_brightness.h"

namespace vantrel::platform {
namespace {

using testing::FakeBrightnessSystem;
using testing::FakeDisplay;
using testing::FakeMonitor;

inline constexpr base::ErrorKind kSystemKind{"system error"};
const base::Error kCallNotImplemented("This function is not supported on this system.", &kSystemKind);

TEST(BrightnessArithmetic, LevelsAndTargets) {
  struct Case {
    MonitorLevels levels;
    int delta_or_percent;
    bool absolute;
    std::uint32_t target;
  };
  const Case cases[] = {
      {{0, 50, 100}, +10, false, 60},
      {{0, 5, 10}, -3, false, 4},  // -0.3 truncates to 0; the smallest request still moves one unit
      {{0, 5, 10}, +3, false, 6},
      {{0, 95, 100}, +10, false, 100},  // clamped to the maximum
      {{20, 25, 80}, -50, false, 20},   // clamped to the minimum
      {{0, 0, 200}, 37, true, 74},
      {{10, 0, 110}, 50, true, 60},
      {{0, 0, 4000000000u}, 100, true, 4000000000u},  // no wrap in 32 bits
  };
  for (const Case& c : cases) {
    const std::uint32_t t = c.absolute ? AbsoluteTarget(c.levels, c.delta_or_percent)
                                       : RelativeTarget(c.levels, c.delta_or_percent);
    EXPECT_EQ(t, c.target) << c.levels.minimum << ".." << c.levels.maximum << " at " << c.levels.current
                           << (c.absolute ? " set " : " by ") << c.delta_or_percent;
  }

  EXPECT_EQ(LevelPercent({0, 60, 100}), 60);
  EXPECT_EQ(LevelPercent({0, 3, 10}), 30);
  EXPECT_EQ(LevelPercent({0, 150, 100}), 100);  // capped
  EXPECT_EQ(LevelPercent({20, 10, 80}), 0);     // below the minimum
  EXPECT_EQ(LevelPercent({0, 3000000000u, 4000000000u}), 75);
  EXPECT_EQ(LevelPercent({50, 50, 50}), std::nullopt);  // empty range: the read fails
}

// One DDC/CI pass over a scene of displays and what it must give. The gamma ramp starts as the identity.
struct PassCase {
  const char* name;
  std::vector<FakeMonitor> monitors;       // the monitors, by index into `displays`
  std::vector<std::vector<int>> displays;  // each display's monitors
  std::vector<int> uncountable_displays;   // displays whose count fails with kCallNotImplemented
  int delta;
  int percent;
  int applied;
  bool gamma;
  std::vector<std::uint32_t> levels_after;  // every monitor's hardware level afterwards
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class BrightnessPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(BrightnessPass, ChangesMonitorsOrFallsBackToGamma) {
  const PassCase& c = GetParam();
  std::vector<FakeMonitor> monitors = c.monitors;
  FakeBrightnessSystem sys;
  for (const auto& d : c.displays) {
    FakeDisplay display;
    for (int i : d) {
      display.monitors.push_back(&monitors[i]);
    }
    sys.displays.push_back(display);
  }
  for (int i : c.uncountable_displays) {
    sys.displays.insert(sys.displays.begin() + i, FakeDisplay{{}, kCallNotImplemented, false});
  }
  BrightnessController controller(sys);
  const BrightnessResult r = controller.Adjust(c.delta);
  EXPECT_FALSE(r.error.has_value()) << r.error->message();
  EXPECT_EQ(r.percent, c.percent);
  EXPECT_EQ(r.applied, c.applied);
  EXPECT_EQ(r.gamma, c.gamma);
  EXPECT_EQ(sys.ramp_writes, c.gamma ? 1 : 0) << "the ramp is written only when no monitor changed";
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    EXPECT_EQ(monitors[i].current(), c.levels_after[i]) << "monitor " << i;
  }
  EXPECT_EQ(sys.opened.load(), sys.closed) << "every display's physical monitors are closed";
}

FakeMonitor ReadBackFails(std::uint32_t current) {
  FakeMonitor m = FakeMonitor::Answering(current);
  m.fail_read_back = true;
  return m;
}
FakeMonitor SetFails(std::uint32_t current) {
  FakeMonitor m = FakeMonitor::Answering(current);
  m.refuse_set = true;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BrightnessPass,
    ::testing::Values(
        PassCase{"AllDdc",
                 {FakeMonitor::Answering(30), FakeMonitor::Answering(51)},
                 {{0}, {1}},
                 {},
                 +10,
                 50,
                 2,
                 false,
                 {40, 61}},
        PassCase{"RangeNotPercent", {FakeMonitor(0, 5, 10)}, {{0}}, {}, -3, 40, 1, false, {4}},
        PassCase{"MixedOnOneDisplay",
                 {FakeMonitor::Answering(50), FakeMonitor::Refusing()},
                 {{0, 1}},
                 {},
                 -20,
                 30,
                 1,
                 false,
                 {30, 50}},
        // A display that cannot be counted beside one that changed: the change stands, no gamma on top.
        PassCase{"ChangedDespiteUncountableDisplay",
                 {FakeMonitor::Answering(50)},
                 {{0}},
                 {0},
                 +5,
                 55,
                 1,
                 false,
                 {55}},
        // A failed read-back is left out of the average instead of counting as 0.
        PassCase{"ReadBackFailsLeftOut",
                 {ReadBackFails(50), FakeMonitor::Answering(20)},
                 {{0, 1}},
                 {},
                 +10,
                 30,
                 2,
                 false,
                 {60, 30}},
        PassCase{"NothingReadBack", {ReadBackFails(50)}, {{0}}, {}, +10, 60, 1, false, {60}},
        PassCase{"NoDdc", {FakeMonitor::Refusing()}, {{0}}, {}, -10, 90, 1, true, {50}},
        PassCase{"FailingSet", {SetFails(40)}, {{0}}, {}, -10, 90, 1, true, {40}},
        PassCase{"NoDisplays", {}, {}, {}, -25, 75, 1, true, {}},
        PassCase{"OnlyUncountable", {}, {}, {0}, -10, 90, 1, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrightnessController, AbsoluteSetClampsAndUsesEachRange) {
  FakeMonitor wide(0, 0, 200);
  FakeMonitor plain = FakeMonitor::Answering(10);
  FakeBrightnessSystem sys;
  sys.displays = {FakeDisplay{{&wide, &plain}}};
  BrightnessController controller(sys);

  BrightnessResult r = controller.Set(37);
  EXPECT_EQ(wide.current(), 74u);
  EXPECT_EQ(plain.current(), 37u);
  EXPECT_EQ(r.percent, 37);
  EXPECT_EQ(r.applied, 2);

  r = controller.Set(250);
  EXPECT_EQ(wide.current(), 200u);
  EXPECT_EQ(r.percent, 100);
  r = controller.Set(-3);
  EXPECT_EQ(plain.current(), 0u);
  EXPECT_EQ(r.percent, 0);
}

// Three monitors side by side: a change at a point reaches only the monitor under it, and never the
// gamma ramp of the whole desktop.
TEST(BrightnessController, AChangeUnderThePointerReachesOnlyThatMonitor) {
  FakeMonitor left = FakeMonitor::Answering(50);
  FakeMonitor middle = FakeMonitor::Answering(50);
  FakeMonitor refusing = FakeMonitor::Refusing();
  FakeBrightnessSystem sys;
  sys.displays = {FakeDisplay{{&left}, std::nullopt, false, -1920, 0, 0, 1080},
                  FakeDisplay{{&middle}, std::nullopt, false, 0, 0, 2560, 1440},
                  FakeDisplay{{&refusing}, std::nullopt, false, 2560, 0, 4480, 1080}};
  BrightnessController controller(sys);

  BrightnessResult r = controller.AdjustAt(10, 100, 1400);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.percent, 60);
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(middle.current(), 60u);
  EXPECT_EQ(left.current(), 50u);
  r = controller.AdjustAt(-20, -1, 500);
  EXPECT_EQ(r.percent, 30);
  EXPECT_EQ(left.current(), 30u);
  EXPECT_EQ(middle.current(), 60u);

  // A monitor that does not answer is not dimmed by software: that would dim the other two as well.
  r = controller.AdjustAt(-10, 3000, 500);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->message(), "brightness: no DDC/CI-capable monitor under the pointer");
  EXPECT_TRUE(r.error->Is(kBrightnessUnavailable));
  r = controller.AdjustAt(-10, 3000, 1200);  // below the short right monitor: no display
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->message(), "brightness: no display under (3000,1200)");
  EXPECT_EQ(sys.ramp_reads, 0);
  EXPECT_EQ(sys.ramp_writes, 0);
  EXPECT_EQ(left.current(), 30u);
  EXPECT_EQ(middle.current(), 60u);
}

TEST(BrightnessController, FailureTexts) {
  FakeMonitor refusing = FakeMonitor::Refusing();
  {
    // The pass had an error of its own: it is wrapped, the gamma failure printed after it.
    FakeBrightnessSystem sys;
    sys.displays = {FakeDisplay{{}, kCallNotImplemented}, FakeDisplay{{&refusing}}};
    sys.read_error = base::Error::Wrap("get device gamma ramp", base::Error("Invalid window handle."));
    BrightnessController controller(sys);
    const BrightnessResult r = controller.Adjust(5);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message(),
              "brightness: no DDC/CI monitor: This function is not supported on this system.; gamma "
              "fallback: get device gamma ramp: Invalid window handle.");
    EXPECT_TRUE(r.error->Is(kSystemKind));
    EXPECT_TRUE(r.error->Is(kBrightnessUnavailable));
    EXPECT_EQ(r.applied, 0);
    EXPECT_FALSE(r.gamma);
  }
  {
    // No error in the pass, only nothing to change: the gamma failure is the one wrapped.
    FakeBrightnessSystem sys;
    sys.displays = {FakeDisplay{{&refusing}}};
    sys.read_error = base::Error::Wrap("get device gamma ramp", kCallNotImplemented);
    BrightnessController controller(sys);
    BrightnessResult r = controller.Adjust(-5);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message(),
              "brightness: no DDC/CI-capable monitor; gamma fallback: get device gamma ramp: This function "
              "is not supported on this system.");
    EXPECT_TRUE(r.error->Is(kSystemKind));
    EXPECT_TRUE(r.error->Is(kBrightnessUnavailable));
    // The capture is tried again at the next use, and then works.
    sys.read_error.reset();
    r = controller.Adjust(-5);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(sys.ramp_reads, 2);
    EXPECT_EQ(r.percent, 95);
  }
  {
    FakeBrightnessSystem sys;
    sys.enumerate_error = kCallNotImplemented;
    sys.read_error = base::Error("get desktop dc failed");
    BrightnessController controller(sys);
    const BrightnessResult r = controller.Adjust(5);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message(),
              "brightness: no DDC/CI monitor: enumerate monitors: This function is not supported on this "
              "system.; gamma fallback: get desktop dc failed");
  }
}

TEST(BrightnessGamma, LevelsStepClampAndScaleTheFirstRamp) {
  FakeBrightnessSystem sys;
  sys.ramp = FakeBrightnessSystem::IdentityRamp(257);
  const GammaRamp base = sys.ramp;
  BrightnessController controller(sys);

  struct Step {
    int value;
    bool absolute;
    int percent;
    int applied;
  };
  const Step steps[] = {
      {-10, false, 90, 1}, {-100, false, 5, 1},  {-10, false, 5, 0},  // never below 5, no second write
      {250, true, 100, 1}, {+10, false, 100, 0}, {-3, true, 5, 1},    // Set(-3) is Set(0), which is 5
      {50, true, 50, 1},
  };
  int writes = 0;
  for (const Step& s : steps) {
    const BrightnessResult r = s.absolute ? controller.Set(s.value) : controller.Adjust(s.value);
    EXPECT_FALSE(r.error.has_value());
    EXPECT_TRUE(r.gamma);
    EXPECT_EQ(r.percent, s.percent) << s.value;
    EXPECT_EQ(r.applied, s.applied) << s.value;
    writes += s.applied;
  }
  EXPECT_EQ(sys.ramp_writes, writes);
  EXPECT_EQ(sys.ramp_reads, 1) << "the base is captured once";
  // Scaled from the first ramp, not compounded: entry 255 (65535) at 50 percent is 32767.
  EXPECT_EQ(sys.ramp, ScaleGammaRamp(base, 50));
  EXPECT_EQ(sys.ramp.values[255], 32767);
  EXPECT_EQ(sys.ramp.values[3], 385);  // 771 * 0.5 truncated
}

TEST(BrightnessGamma, RefusedWriteKeepsTheLevelAndIsRetried) {
  FakeBrightnessSystem sys;
  BrightnessController controller(sys);
  sys.write_error = base::Error::Wrap("set device gamma ramp", base::Error("Invalid window handle."));
  BrightnessResult r = controller.Adjust(-10);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->message(),
            "brightness: no DDC/CI-capable monitor; gamma fallback: set device gamma ramp: Invalid window "
            "handle.");
  sys.write_error.reset();
  r = controller.Adjust(-10);
  EXPECT_EQ(r.percent, 90) << "the refused level was not taken as in effect";
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(sys.ramp, ScaleGammaRamp(FakeBrightnessSystem::IdentityRamp(257), 90));
}

TEST(BrightnessGamma, ScreenLeftDimmedByAnEarlierRunCanBeBrightenedAgain) {
  struct Case {
    const char* name;
    GammaRamp start;
    GammaRamp identity;
    int level;
  };
  const GammaRamp id256 = FakeBrightnessSystem::IdentityRamp(256);
  const GammaRamp id257 = FakeBrightnessSystem::IdentityRamp(257);
  const Case cases[] = {
      {"i*256 at 40", ScaleGammaRamp(id256, 40), id256, 40},
      {"i*257 at 5", ScaleGammaRamp(id257, 5), id257, 5},
      {"i*257 at 99", ScaleGammaRamp(id257, 99), id257, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DimmedIdentity> seen = RecogniseDimmedIdentity(c.start);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->level, c.level);
    EXPECT_EQ(seen->identity, c.identity);

    FakeBrightnessSystem sys;
    sys.ramp = c.start;
    BrightnessController controller(sys);
    BrightnessResult r = controller.Adjust(+10);
    EXPECT_EQ(r.percent, std::min(c.level + 10, 100));
    EXPECT_EQ(sys.ramp, ScaleGammaRamp(c.identity, r.percent));
    r = controller.Set(100);
    EXPECT_EQ(sys.ramp, c.identity) << "full brightness is the identity again";
  }

  // Ramps that are not a dimmed identity are taken as they are.
  EXPECT_FALSE(RecogniseDimmedIdentity(id256).has_value());
  EXPECT_FALSE(RecogniseDimmedIdentity(id257).has_value());
  GammaRamp warm = ScaleGammaRamp(id257, 60);
  for (std::size_t i = 512; i < 768; ++i) {
    warm.values[i] = static_cast<std::uint16_t>(warm.values[i] * 0.8);  // less blue: a colour profile
  }
  EXPECT_FALSE(RecogniseDimmedIdentity(warm).has_value());
  GammaRamp curve;
  for (std::size_t i = 0; i < 256; ++i) {  // a gamma curve, equal in every channel
    curve.values[i] = curve.values[256 + i] = curve.values[512 + i] = static_cast<std::uint16_t>(
        65535.0 * 0.6 * (static_cast<double>(i) / 255.0) * (static_cast<double>(i) / 255.0));
  }
  EXPECT_FALSE(RecogniseDimmedIdentity(curve).has_value());

  FakeBrightnessSystem sys;
  sys.ramp = warm;
  BrightnessController controller(sys);
  EXPECT_EQ(controller.Adjust(-10).percent, 90);
  EXPECT_EQ(sys.ramp, ScaleGammaRamp(warm, 90));
}

// A ramp dimmed while the monitor did not answer is taken back as soon as it answers again, and when the
// program quits; otherwise the screen stays darker than the level the capsule shows.
TEST(BrightnessGamma, DimmingIsTakenBackWhenMonitorsAnswerAndAtQuit) {
  FakeMonitor monitor = FakeMonitor::Answering(50);
  FakeBrightnessSystem sys;
  sys.displays = {FakeDisplay{{&monitor}}};
  const GammaRamp base = sys.ramp;
  BrightnessController controller(sys);

  EXPECT_TRUE(controller.RestoreGamma().ok());
  EXPECT_EQ(sys.ramp_reads + sys.ramp_writes, 0) << "nothing captured, nothing to restore";

  monitor.refuse_get = true;  // one refused read in a burst of notches
  BrightnessResult r = controller.Adjust(-30);
  ASSERT_TRUE(r.gamma);
  EXPECT_EQ(sys.ramp, ScaleGammaRamp(base, 70));

  monitor.refuse_get = false;
  r = controller.Adjust(+10);
  EXPECT_FALSE(r.gamma);
  EXPECT_EQ(r.percent, 60);
  EXPECT_EQ(sys.ramp, base) << "the monitor answers again: the ramp is the base again";
  EXPECT_EQ(sys.ramp_writes, 2);
  r = controller.Adjust(+10);
  EXPECT_EQ(sys.ramp_writes, 2) << "a ramp at its base is not written again";

  // The software level starts from 100 again, and quitting takes it back.
  monitor.refuse_get = true;
  r = controller.Adjust(-10);
  EXPECT_EQ(r.percent, 90);
  EXPECT_TRUE(controller.RestoreGamma().ok());
  EXPECT_EQ(sys.ramp, base);
  EXPECT_TRUE(controller.RestoreGamma().ok());
  EXPECT_EQ(sys.ramp_writes, 4);

  // A refused restore says why and is tried again.
  r = controller.Adjust(-10);
  sys.write_error = base::Error::Wrap("set device gamma ramp", base::Error("Invalid window handle."));
  const base::Status refused = controller.RestoreGamma();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "set device gamma ramp: Invalid window handle.");
  sys.write_error.reset();
  EXPECT_TRUE(controller.RestoreGamma().ok());
  EXPECT_EQ(sys.ramp, base);
}

// The floor and the ceiling never turn a step around: a ramp found dimmer than the floor stays dimmer on
// a step down.
TEST(BrightnessGamma, AStepNeverMovesTheLevelAgainstItsSign) {
  const GammaRamp id257 = FakeBrightnessSystem::IdentityRamp(257);
  struct Case {
    int found;  // the level of the ramp found at the first use
    int delta;
    int percent;
    int applied;
  };
  const Case cases[] = {
      {3, -5, 3, 0}, {3, -1, 3, 0}, {4, -100, 4, 0}, {3, +1, 5, 1}, {7, -5, 5, 1}, {100, +5, 100, 0},
  };
  for (const Case& c : cases) {
    FakeBrightnessSystem sys;
    sys.ramp = c.found == 100 ? id257 : ScaleGammaRamp(id257, c.found);
    const GammaRamp before = sys.ramp;
    BrightnessController controller(sys);
    const BrightnessResult r = controller.Adjust(c.delta);
    EXPECT_EQ(r.percent, c.percent) << c.found << " by " << c.delta;
    EXPECT_EQ(r.applied, c.applied) << c.found << " by " << c.delta;
    EXPECT_EQ(sys.ramp, c.applied ? ScaleGammaRamp(id257, c.percent) : before);
  }
}

TEST(BrightnessController, SlowMonitorHoldsTheLockForTheWholeChange) {
  FakeMonitor slow = FakeMonitor::Answering(50);
  base::OneShot entered, release;
  slow.MakeSlow(&entered, &release);
  FakeBrightnessSystem sys;
  sys.displays = {FakeDisplay{{&slow}}};
  BrightnessController controller(sys);

  BrightnessResult first;
  std::thread a([&] { first = controller.Adjust(+10); });
  ASSERT_TRUE(entered.WaitFor(std::chrono::seconds(5)));
  BrightnessResult second;
  base::OneShot calling;
  std::thread b([&] {
    calling.Fire();
    second = controller.Set(20);
  });
  ASSERT_TRUE(calling.WaitFor(std::chrono::seconds(5)));
  // The second change is on its way while the first is inside the monitor; it must not reach the
  // system before the first is done. Nothing is waited for here: a second change that is slow to start
  // passes this check unseen, and the order of the writes below still holds.
  EXPECT_EQ(sys.opened.load(), 1) << "changes never overlap";
  release.Fire();
  a.join();
  b.join();
  EXPECT_EQ(first.percent, 60);
  EXPECT_EQ(second.percent, 20);
  EXPECT_EQ(slow.set_values, (std::vector<std::uint32_t>{60, 20}));
}

}  // namespace
}  // namespace vantrel::platform
