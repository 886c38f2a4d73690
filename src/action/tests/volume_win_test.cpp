// The volume and mute actions over the real endpoint and SendInput. Under Wine the level cannot be set
// (E_NOTIMPL), so a "com" step takes the media keys, which a low-level keyboard hook catches.
#include <windows.h>

#include <gtest/gtest.h>

#include "action/volume.h"
#include "base/task.h"
#include "platform/keys.h"
#include "platform/tests/key_hook.h"

namespace vantrel::action {
namespace {

using platform::KeyEvent;
using platform::kVkVolumeUp;

// The real endpoint and keys, as the program's composition root puts them together; no capsule or toast.
struct RealVolume {
  const std::unique_ptr<platform::AudioDevice> device = platform::NewSystemAudioDevice();
  const std::unique_ptr<platform::KeySink> keys = platform::NewSystemKeys();
  platform::Audio audio{*device, *keys};
  base::LevelVar level{base::Level::kDebug};
  std::pair<std::shared_ptr<base::Logger>, base::MemorySink*> logged = base::NewMemoryLogger(&level);
  VolumeDeps Deps() {
    return {&audio,
            [](int) {},
            [](int, bool) {},
            [](int, const std::string&, bool) {},
            platform::RealSleep,
            [](std::string tag, std::function<void()> body) { base::Go(std::move(tag), std::move(body)); },
            logged.first};
  }
};

TEST(VolumeActionWin, ComStepMeetingNotImplementedFallsBackToMediaKeys) {
  RealVolume v;
  if (v.audio.VolumeAdjustPercent(1).ok()) {
    GTEST_SKIP() << "this system sets the level (not Wine)";
  }
  base::MemorySink* sink = v.logged.second;
  platform::test_support::KeyHookRecorder hook;
  ASSERT_TRUE(hook.installed());

  const base::Status st = NewVolumeStepAction(1, v.Deps())
                              ->Execute(base::Context::Background(), {{"steps", 4}, {"method", "com"}});
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(hook.WaitFor(4),
            (std::vector<KeyEvent>{
                {kVkVolumeUp, false}, {kVkVolumeUp, true}, {kVkVolumeUp, false}, {kVkVolumeUp, true}}));
  bool warned = false;
  for (const std::string& line : sink->Lines()) {
    warned |= line.find(
                  "level=WARN msg=\"volume COM failed, falling back to media key\" action=volume_up "
                  "err=\"set volume scalar: hr=0x80004001\"") != std::string::npos;
  }
  EXPECT_TRUE(warned);
}

TEST(VolumeActionWin, ComMuteTogglesThroughTheEndpointWithoutKeys) {
  RealVolume v;
  base::MemorySink* sink = v.logged.second;
  platform::test_support::KeyHookRecorder hook;
  ASSERT_TRUE(hook.installed());
  ASSERT_TRUE(NewMuteAction(v.Deps())->Execute(base::Context::Background(), {{"method", "com"}}).ok());
  // The toggle was confirmed by its read-back inside the endpoint's scope: no fallback, no key.
  EXPECT_TRUE(sink->Lines().empty());
  EXPECT_TRUE(hook.WaitFor(1, std::chrono::milliseconds(200)).empty());

  // The media-key method presses the mute key once.
  ASSERT_TRUE(NewMuteAction(v.Deps())->Execute(base::Context::Background(), {{"method", "media"}}).ok());
  EXPECT_EQ(hook.WaitFor(2),
            (std::vector<KeyEvent>{{platform::kVkVolumeMute, false}, {platform::kVkVolumeMute, true}}));
}

}  // namespace
}  // namespace vantrel::action
