// The Core Audio endpoint and SendInput for real (under Wine: the enumerator and mute work with a null
// ALSA device, setting the level answers E_NOTIMPL).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/audio.h"
#include "platform/keys.h"
#include "platform/tests/key_hook.h"

namespace vantrel::platform {
namespace {

// The system's endpoint and keys, as the program's composition root puts them together.
struct SystemAudio {
  const std::unique_ptr<AudioDevice> device = NewSystemAudioDevice();
  const std::unique_ptr<KeySink> keys = NewSystemKeys();
  Audio audio{*device, *keys};
};

TEST(AudioWin, MuteTogglesThroughTheRealEndpointAndReadsBack) {
  SystemAudio system;
  Audio& audio = system.audio;
  std::optional<bool> before;
  base::Status st = audio.ToggleMuteCOM(&before);
  ASSERT_TRUE(st.ok()) << st.error().message();
  ASSERT_TRUE(before.has_value());

  // Within one scope: the state read back is the one written, and it can be put back.
  st = audio.WithVolumeCOM([&](VolumeEndpoint& ep) -> base::Status {
    bool start = false;
    EXPECT_EQ(ep.GetMute(&start), kSOk);
    VT_TRY(audio.SetMuteVerified(ep, !start));
    bool now = start;
    EXPECT_EQ(ep.GetMute(&now), kSOk);
    EXPECT_EQ(now, !start);
    return audio.SetMuteVerified(ep, start);
  });
  ASSERT_TRUE(st.ok()) << st.error().message();
  const base::Result<bool> muted = audio.GetMuteState();
  ASSERT_TRUE(muted.ok()) << muted.error().message();
  // Wine keeps the state in the volume object, so a new scope may see the old one; real Windows keeps
  // the toggle. Setting the state it already has succeeds (the endpoint answers S_FALSE).
  std::printf("mute after a toggle in an earlier scope: %s (was %s)\n", *muted ? "true" : "false",
              *before ? "true" : "false");
  const base::Status set = audio.SetMute(*muted);
  EXPECT_TRUE(set.ok()) << set.error().message();

  const base::Result<int> level = audio.GetMasterVolumePercent();
  ASSERT_TRUE(level.ok()) << level.error().message();
  EXPECT_GE(*level, 0);
  EXPECT_LE(*level, 100);
}

TEST(AudioWin, LevelWriteFailureCarriesTheResultCode) {
  SystemAudio system;
  const base::Status st = system.audio.VolumeAdjustPercent(-1);
  if (st.ok()) {
    GTEST_SKIP() << "this system sets the level (not Wine)";
  }
  EXPECT_EQ(st.error().message(), "set volume scalar: hr=0x80004001");
}

TEST(KeysWin, SendInputDeliversTheListInOrder) {
  test_support::KeyHookRecorder hook;
  ASSERT_TRUE(hook.installed());
  const std::vector<KeyEvent> keys = {
      {kVkVolumeUp, false}, {kVkVolumeUp, true}, {kVkVolumeDown, false}, {kVkVolumeDown, true}};
  ASSERT_TRUE(SendKeys(*NewSystemKeys(), keys).ok());
  EXPECT_EQ(hook.WaitFor(keys.size()), keys);
}

// A measurement, not a check: the cost of one pinned COM task (thread, CoInitializeEx, CoUninitialize)
// and of one level read through the real endpoint. Run with --gtest_also_run_disabled_tests.
TEST(AudioWin, DISABLED_PinnedCOMTaskCost) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 300;
  auto t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::thread([] {}).join();
  }
  const auto thread = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kRounds;
  t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    RunPinnedCOM([] {});
  }
  const auto pinned = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kRounds;
  SystemAudio system;
  t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    (void)system.audio.GetMasterVolumePercent();
  }
  const auto read = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kRounds;
  std::printf("thread alone: %.1f us; pinned COM task: %.1f us; level read through the endpoint: %.1f us\n",
              thread, pinned, read);
}

}  // namespace
}  // namespace vantrel::platform
