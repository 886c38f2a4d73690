/*
 * Checks the volume, mute and key code against an in-memory audio device and a key sink that
 * records. Tests set the device's state through Edit, call Audio, then compare the device, the
 * error text and kind, and the recorded waits. Faults come from result codes, from writes that do
 * not stick, and from a hook that runs on level reads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/fake_audio.h"
#include "platform/keys.h"

namespace vantrel::platform {
namespace {

using std::chrono::milliseconds;

// `audio` is declared last because it is built from the members above it and must be destroyed
// before them. Its sleeper only notes the durations, so retries take no real time.
struct AudioFixture : ::testing::Test {
  FakeAudioDevice device;
  RecordingKeySink keys;
  std::vector<milliseconds> sleeps;
  Audio audio{device, keys, [this](milliseconds d) { sleeps.push_back(d); }};

  void SetLevel(float level) {
    device.Edit([&](FakeAudioDevice::State& s) { s.level = level; });
  }
  int Percent() const { return PercentFromLevel(device.Get().level); }
};

TEST(AudioPercent, RoundsHalvesAwayFromZero) {
  struct Case {
    float level;
    int percent;
  };
  // 0.125 is exact in binary and gives 12.5, which must become 13; rounding halves to even would
  // give 12.
  for (const Case& c :
       {Case{0.335f, 34}, Case{0.334f, 33}, Case{0.125f, 13}, Case{0.0f, 0}, Case{1.0f, 100}}) {
    EXPECT_EQ(PercentFromLevel(c.level), c.percent) << c.level;
  }
  EXPECT_EQ(LevelFromPercent(37), 0.37f);
}

TEST_F(AudioFixture, AdjustAndSetClampToTheRange) {
  struct Case {
    float start;
    int delta;
    int want;
  };
  // The last two deltas are the limits of int: adding 50 to the largest in 32 bits would overflow
  // instead of stopping at 100.
  for (const Case& c : {Case{0.98f, 5, 100}, Case{0.03f, -7, 0}, Case{0.50f, 5, 55}, Case{0.02f, -5, 0},
                        Case{0.50f, 2147483647, 100}, Case{0.50f, -2147483647 - 1, 0}}) {
    SetLevel(c.start);
    // Starts at -2 to show that the call writes it; -1 is what a failed read leaves.
    int before = -2;
    ASSERT_TRUE(audio.VolumeAdjustPercent(c.delta, &before).ok()) << c.delta;
    EXPECT_EQ(Percent(), c.want) << c.start << " " << c.delta;
    EXPECT_EQ(before, PercentFromLevel(c.start));
  }
  ASSERT_TRUE(audio.SetMasterVolumePercent(150).ok());
  EXPECT_EQ(Percent(), 100);
  ASSERT_TRUE(audio.SetMasterVolumePercent(-4).ok());
  EXPECT_EQ(Percent(), 0);
  // A write that reads back correctly at once needs no wait.
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(AudioFixture, ZeroDeltaFailsWithoutACOMScope) {
  const auto st = audio.VolumeAdjustPercent(0);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "volume adjust: delta must be non-zero");
  // The zero delta is refused before the device is opened.
  EXPECT_EQ(device.Get().scopes, 0);
}

TEST_F(AudioFixture, ALevelThatDoesNotStickIsReportedAfterTwoWaits) {
  SetLevel(0.50f);
  // The device accepts the write but stays at 0.50, so only the read-back can notice.
  device.Edit([](FakeAudioDevice::State& s) { s.level_sticks = false; });
  const auto st = audio.SetMasterVolumePercent(60);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "volume set not applied: want 0.60 got 0.50");
  EXPECT_TRUE(st.error().Is(kVolumeNotApplied));
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(10), milliseconds(10)}));
  // The retries stay within the scope opened for the write.
  EXPECT_EQ(device.Get().scopes, 1);
}

TEST_F(AudioFixture, ComFailuresCarryTheirStepAndResult) {
  // A refused write keeps its own step and result, and is not reported as a level that did not
  // stick.
  device.Edit([](FakeAudioDevice::State& s) { s.set_level_hr = kENotImpl; });
  auto st = audio.VolumeAdjustPercent(4);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "set volume scalar: hr=0x80004001");
  EXPECT_FALSE(st.error().Is(kVolumeNotApplied));

  // A read-back that fails after an accepted write is not a write failure.
  device.Edit([](FakeAudioDevice::State& s) {
    s.set_level_hr = kSOk;
    // Restarts the count so that the hook sees the next read as number 1. That read still gives
    // the starting level; the hook then breaks the ones after it, so the write succeeds and its
    // read-back fails.
    s.reads = 0;
  });
  device.OnRead([this](int reads) {
    if (reads == 1) {
      device.Edit([](FakeAudioDevice::State& s) { s.get_level_hr = kEFail; });
    }
  });
  st = audio.VolumeAdjustPercent(4);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "get volume scalar: hr=0x80004005");
  EXPECT_TRUE(st.error().Is(kVolumeNotApplied));
  device.OnRead(nullptr);

  // Now the first read fails already, so there is no earlier level to report and `before` becomes
  // -1.
  device.Edit([](FakeAudioDevice::State& s) { s.get_level_hr = kEFail; });
  int before = 0;
  st = audio.VolumeAdjustPercent(4, &before);
  EXPECT_EQ(st.error().message(), "get volume scalar: hr=0x80004005");
  EXPECT_EQ(before, -1);
  EXPECT_EQ(audio.GetMasterVolumePercent().error().message(), "get volume scalar: hr=0x80004005");

  // Reads are still set to fail, yet the endpoint error is the one reported, because opening comes
  // first.
  device.Edit([](FakeAudioDevice::State& s) {
    s.open_error = ComError("get default audio endpoint", kElementNotFound);
  });
  EXPECT_EQ(audio.GetMuteState().error().message(), "get default audio endpoint: hr=0x80070490");
  EXPECT_EQ(audio.ToggleMuteCOM().error().message(), "get default audio endpoint: hr=0x80070490");
}

TEST_F(AudioFixture, ToggleMuteReadsThenSetsTheOpposite) {
  std::optional<bool> before;
  ASSERT_TRUE(audio.ToggleMuteCOM(&before).ok());
  EXPECT_EQ(before, false);
  EXPECT_TRUE(device.Get().muted);
  ASSERT_TRUE(audio.ToggleMuteCOM(&before).ok());
  EXPECT_EQ(before, true);
  EXPECT_FALSE(*audio.GetMuteState());

  // Two toggles have left the device unmuted, so this one wants true and reads back false.
  device.Edit([](FakeAudioDevice::State& s) { s.mute_sticks = false; });
  const auto st = audio.ToggleMuteCOM();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "mute set not applied: want true got false");
  EXPECT_TRUE(st.error().Is(kMuteNotApplied));

  // The mute still does not stick, but the failed call is reported before any read-back could
  // matter.
  device.Edit([](FakeAudioDevice::State& s) { s.set_mute_hr = kEFail; });
  EXPECT_EQ(audio.SetMute(true).error().message(), "set mute: hr=0x80004005");
}

// Two adjustments that both read the level before either writes would lose one change; the change
// lock keeps every increment.
TEST_F(AudioFixture, ConcurrentAdjustmentsKeepEveryChange) {
  SetLevel(0.10f);
  // The pause in each read widens the gap before the write, so that unlocked adjustments would
  // very likely overlap.
  device.OnRead([](int) { std::this_thread::sleep_for(milliseconds(1)); });
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(audio.VolumeAdjustPercent(2).ok());
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  // 4 threads times 5 steps of 2 add 40 to the starting 10; a lost change would end below 50.
  EXPECT_EQ(Percent(), 50);
}

TEST_F(AudioFixture, MediaKeysAreOnePressPerInjection) {
  // Only the sign of the step counts: 0 goes up, and -3 sends a single press of the down key, not
  // three.
  ASSERT_TRUE(audio.VolumeStep(0).ok());
  ASSERT_TRUE(audio.VolumeStep(-3).ok());
  ASSERT_TRUE(audio.VolumeMute().ok());
  EXPECT_EQ(keys.Batches(),
            (std::vector<std::vector<KeyEvent>>{{{kVkVolumeUp, false}, {kVkVolumeUp, true}},
                                                {{kVkVolumeDown, false}, {kVkVolumeDown, true}},
                                                {{kVkVolumeMute, false}, {kVkVolumeMute, true}}}));
}

TEST(SendKeys, EmptyListTouchesNothingAndShortInjectionFails) {
  RecordingKeySink keys;
  ASSERT_TRUE(SendKeys(keys, {}).ok());
  EXPECT_TRUE(keys.Batches().empty());

  // The sink now takes one event of the two, so the key press goes in without its release and the
  // call must fail.
  keys.LimitTo(1, "Access is denied");
  const auto st = SendKeys(keys, {{kVkTab, false}, {kVkTab, true}});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "send input: injected 1 of 2: Access is denied");
}

}  // namespace
}  // namespace vantrel::platform
