/*
 * Runs the volume step and mute actions against a fake audio endpoint and checks which route a run
 * takes: a direct write to the endpoint or media key presses. The fixture wires recorders for
 * keys, capsule, toasts, waits, tasks and log lines into one VolumeDeps, from which Run and Mute
 * build a new action per call. A test scripts the fake through Edit and OnRead, executes the
 * action, then compares the recorders. Recorders and the fake's read count add up across the runs
 * of a test, so a test with several runs resets those it needs fresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "action/notify.h"
#include "action/volume.h"
#include "platform/fake_audio.h"

namespace vantrel::action {
namespace {

using platform::FakeAudioDevice;
using platform::KeyEvent;
using platform::kVkVolumeDown;
using platform::kVkVolumeMute;
using platform::kVkVolumeUp;
using std::chrono::milliseconds;

// The defaulted comparison lets whole vectors of toasts be checked with EXPECT_EQ, so their number
// and order are pinned along with the values.
struct Toast {
  int percent;
  std::string kind;
  bool allowed;
  friend bool operator==(const Toast&, const Toast&) = default;
};

// A fake endpoint, a key recorder and recorders for the capsule, the toast and the waits. Background
// tasks run inline so that every effect has happened when Execute returns.
struct VolumeFixture : ::testing::Test {
  FakeAudioDevice device;
  platform::RecordingKeySink keys;
  std::vector<milliseconds> sleeps;
  std::function<void(milliseconds)> on_sleep;
  // Built from device and keys, which must stay declared above it since members initialize in
  // declaration order. Its own wait does nothing, so pauses made inside Audio take no time and do
  // not appear in sleeps.
  platform::Audio audio{device, keys, [](milliseconds) {}};
  std::vector<int> shown;
  // Percent and muted state per call; a percent of -1 stands for a volume that could not be read.
  std::vector<std::pair<int, bool>> shown_mute;
  std::vector<Toast> toasts;
  std::vector<std::string> tasks;
  base::LevelVar level{base::Level::kDebug};
  base::MemorySink* log = nullptr;
  VolumeDeps deps;

  void SetUp() override {
    auto [logger, sink] = base::NewMemoryLogger(&level);
    log = sink;
    deps.log = logger;
    StoreToastSwitch(true);
    deps.audio = &audio;
    deps.show_volume = [this](int p) { shown.push_back(p); };
    deps.show_mute = [this](int p, bool m) { shown_mute.emplace_back(p, m); };
    deps.notify = [this](int p, const std::string& k, bool a) { toasts.push_back({p, k, a}); };
    deps.sleep = [this](milliseconds d) {
      sleeps.push_back(d);
      if (on_sleep) {
        on_sleep(d);
      }
    };
    deps.go = [this](const std::string& tag, const std::function<void()>& body) {
      tasks.push_back(tag);
      body();
    };
  }
  // The switch is not part of the fixture, so it is put back on here even when a failed ASSERT
  // leaves a case early with it off.
  void TearDown() override { StoreToastSwitch(true); }

  // Builds the action at call time, so a change made to deps just before, such as another audio,
  // applies to this run.
  base::Status Run(int dir, const config::Params& p, const base::Context& ctx = base::Context::Background()) {
    return NewVolumeStepAction(dir, deps)->Execute(ctx, p);
  }
  base::Status Mute(const config::Params& p, const base::Context& ctx = base::Context::Background()) {
    return NewMuteAction(deps)->Execute(ctx, p);
  }
  int Percent() const { return platform::PercentFromLevel(device.Get().level); }
  // Counts key-down events only: false in KeyEvent marks the press and the release carries true,
  // so one press counts once.
  int Presses(std::uint16_t vk) const {
    const auto ev = keys.Events();
    return static_cast<int>(std::count(ev.begin(), ev.end(), KeyEvent{vk, false}));
  }
  // The log lines that carry `msg`, without their time stamps.
  std::vector<std::string> Records(const std::string& msg) const {
    std::vector<std::string> out;
    for (const std::string& line : log->Lines()) {
      if (line.find("msg=\"" + msg + "\"") != std::string::npos) {
        // Cutting at "level=" drops the time stamp. A matching line must contain it, since substr
        // throws when find returned npos.
        out.push_back(line.substr(line.find("level=")));
      }
    }
    return out;
  }
};

TEST(VolumeDerived, PressCountMethodAndPath) {
  struct Press {
    std::int64_t d;
    int n;
  };
  // One press stands for two steps: half of the absolute value, rounded up and at least 1. So 3
  // gives 2, -5 gives 3, 0 still gives 1, and -100 gives 50.
  for (const Press& c : {Press{0, 1}, Press{1, 1}, Press{2, 1}, Press{3, 2}, Press{4, 2}, Press{-5, 3},
                         Press{10, 5}, Press{-100, 50}}) {
    EXPECT_EQ(MediaPressCount(c.d), c.n) << c.d;
  }
  EXPECT_EQ(VolumeMethod("com"), "com");
  for (const char* m : {"media", "hotkey", "", "COM", "Media"}) {
    EXPECT_EQ(VolumeMethod(m), "media") << m;
  }
  // With "com" the step count does not matter. With the other methods an odd count needs COM,
  // because a press covers two steps: 5 goes to COM, 4 to the keys.
  EXPECT_TRUE(VolumeUseCOM("com", 4));
  EXPECT_TRUE(VolumeUseCOM("media", 5));
  EXPECT_TRUE(VolumeUseCOM("hotkey", 3));
  EXPECT_FALSE(VolumeUseCOM("media", 4));
  EXPECT_FALSE(VolumeUseCOM("", 100));
  EXPECT_EQ(VolumeStepWord(1), "up");
  EXPECT_EQ(VolumeStepWord(0), "down");
}

TEST_F(VolumeFixture, MessagesAndSchema) {
  const auto up = NewVolumeStepAction(1, deps);
  const auto mute = NewMuteAction(deps);
  EXPECT_EQ(up->Validate({{"steps", -1}}).error().message(), "volume: steps must be >= 0");
  // Validate compares the spelling exactly and rejects "MEDIA", while Execute, as PathTable shows,
  // runs the same value as media.
  EXPECT_EQ(up->Validate({{"method", "MEDIA"}}).error().message(),
            "volume: invalid method \"MEDIA\" (want media|com|hotkey)");
  EXPECT_TRUE(up->Validate({{"method", 3}}).ok());  // a non-string reads as ""
  EXPECT_TRUE(up->Validate({{"steps", 0}, {"method", "hotkey"}, {"toast", "x"}}).ok());
  EXPECT_EQ(mute->Validate({{"method", "Com"}}).error().message(),
            "toggle_mute: invalid method \"Com\" (want media|com|hotkey)");
  EXPECT_TRUE(mute->Validate({}).ok());

  EXPECT_EQ(VolumeDownKind(deps).id, "volume_down");
  EXPECT_EQ(VolumeDownKind(deps).name, "音量减小");
  const std::vector<ParamSpec> s = VolumeUpKind(deps).params;
  ASSERT_EQ(s.size(), 3u);
  // The 4 is what the schema offers; Execute does not fill it in, and a run without steps moves
  // the level by one, from 50 to 51 in PathTable.
  EXPECT_EQ(s[0].default_value, config::ParamValue(4));
  EXPECT_EQ(s[1].options, (std::vector<std::string>{"media", "com"}));
  EXPECT_EQ(MuteKind(deps).params[0].label, "切换方式");
}

// Which path one execution takes, what it presses and where the level ends.
TEST_F(VolumeFixture, PathTable) {
  struct Case {
    const char* name;
    int dir;
    config::Params params;
    float start;
    // Result the fake gives for a level write: 0 lets it succeed, an error code forces the
    // fallback to keys.
    platform::HResult set_hr;
    // Expected key-downs, final percent and capsule value; shown is -1 where the capsule must not
    // appear. Recorded keys do not move the fake's level, so key routes end at the starting
    // percent.
    int up_presses, down_presses, level, shown;
    const char* record;  // a message that must be logged, or ""
  };
  // Starting from 50, 5 media steps are odd and write 55, while 4 give two presses and leave 50.
  // When COM fails, 3 steps become 2 presses and 5 become 3, rounded up. The count 4294967297 is
  // 2^32 + 1 and would shrink to 1 in 32 bits; capped at 100 it takes 30 to 130, clamped to 100.
  // The count 1e15 is capped too, which makes 50 presses.
  const std::vector<Case> cases = {
      {"even media steps press keys", 1, {{"steps", 4}, {"method", "media"}}, 0.5f, 0, 2, 0, 50, -1, ""},
      {"odd media steps use COM",
       1,
       {{"steps", 5}, {"method", "media"}},
       0.5f,
       0,
       0,
       0,
       55,
       55,
       "volume odd step uses COM for exact percent"},
      {"missing steps is one, odd",
       1,
       {},
       0.5f,
       0,
       0,
       0,
       51,
       51,
       "volume odd step uses COM for exact percent"},
      {"steps 0 is one", -1, {{"steps", 0}}, 0.5f, 0, 0, 0, 49, 49, ""},
      {"hotkey is media",
       1,
       {{"steps", 3}, {"method", "hotkey"}},
       0.5f,
       0,
       0,
       0,
       53,
       53,
       "volume odd step uses COM for exact percent"},
      {"com even", -1, {{"steps", 4}, {"method", "com"}}, 0.5f, 0, 0, 0, 46, 46, ""},
      {"down clamps at zero", -1, {{"steps", 5}, {"method", "com"}}, 0.02f, 0, 0, 0, 0, 0, ""},
      {"capital method is media", 1, {{"steps", 2}, {"method", "MEDIA"}}, 0.5f, 0, 1, 0, 50, -1, ""},
      {"COM failure falls back, 3",
       1,
       {{"steps", 3}},
       0.5f,
       platform::kENotImpl,
       2,
       0,
       50,
       -1,
       "volume COM failed, falling back to media key"},
      {"COM failure falls back, 1",
       -1,
       {{"steps", 1}},
       0.5f,
       platform::kENotImpl,
       0,
       1,
       50,
       -1,
       "volume COM failed, falling back to media key"},
      {"COM failure falls back, 5",
       1,
       {{"steps", 5}, {"method", "com"}},
       0.5f,
       platform::kEFail,
       3,
       0,
       50,
       -1,
       "volume COM failed, falling back to media key"},
      // Steps beyond 100 are 100: a value past 2^31 must not turn "up" into a change downwards.
      {"huge steps stay upwards",
       1,
       {{"steps", 4294967297LL}, {"method", "com"}},
       0.3f,
       0,
       0,
       0,
       100,
       100,
       ""},
      {"huge float steps", -1, {{"steps", 1e15}, {"method", "com"}}, 0.3f, 0, 0, 0, 0, 0, ""},
      {"huge media steps press 50 times", 1, {{"steps", 1e15}}, 0.5f, 0, 50, 0, 50, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys.Clear();
    shown.clear();
    device.Edit([&](FakeAudioDevice::State& s) {
      s.level = c.start;
      s.set_level_hr = c.set_hr;
    });
    ASSERT_TRUE(Run(c.dir, c.params).ok());
    EXPECT_EQ(Presses(kVkVolumeUp), c.up_presses);
    EXPECT_EQ(Presses(kVkVolumeDown), c.down_presses);
    EXPECT_EQ(Percent(), c.level);
    EXPECT_EQ(shown, c.shown < 0 ? std::vector<int>{} : std::vector<int>{c.shown});
    if (*c.record) {
      EXPECT_FALSE(Records(c.record).empty()) << c.record;
    }
  }
  // No case passes a toast parameter, so leaving it out must mean no toast.
  EXPECT_TRUE(toasts.empty());
}

TEST_F(VolumeFixture, RecordsCarryTheirAttributes) {
  device.Edit([](FakeAudioDevice::State& s) { s.level = 0.5f; });
  ASSERT_TRUE(Run(1, {{"steps", 5}}).ok());
  EXPECT_EQ(
      Records("volume odd step uses COM for exact percent"),
      (std::vector<std::string>{
          "level=DEBUG msg=\"volume odd step uses COM for exact percent\" action=volume_up steps=5\n"}));
  EXPECT_EQ(
      Records("volume adjusted"),
      (std::vector<std::string>{"level=DEBUG msg=\"volume adjusted\" action=volume_up after_percent=55\n"}));

  device.Edit([](FakeAudioDevice::State& s) { s.set_level_hr = platform::kENotImpl; });
  ASSERT_TRUE(Run(-1, {{"steps", 3}}).ok());
  EXPECT_EQ(Records("volume COM failed, falling back to media key"),
            (std::vector<std::string>{"level=WARN msg=\"volume COM failed, falling back to media key\" "
                                      "action=volume_down err=\"set volume scalar: hr=0x80004001\"\n"}));
  // Two presses 5 ms apart, and the media-key path writes no record of its own.
  EXPECT_EQ(sleeps, std::vector<milliseconds>{milliseconds(5)});
}

// A write that was accepted but whose read-back lagged must not be applied a second time by keys.
TEST_F(VolumeFixture, ReadBackMismatchPressesKeysOnlyWhileTheLevelIsUnchanged) {
  // The level never moves: the write had no effect, so the keys do the change.
  device.Edit([](FakeAudioDevice::State& s) {
    s.level = 0.5f;
    s.level_sticks = false;
  });
  ASSERT_TRUE(Run(1, {{"steps", 3}}).ok());
  EXPECT_EQ(Presses(kVkVolumeUp), 2);
  EXPECT_EQ(Records("volume COM failed, falling back to media key").size(), 1u);

  // The level arrives after the read-back gave up (read 5 is the last of the verified set).
  keys.Clear();
  shown.clear();
  // The hook below counts from the start of the next run, so the counter goes back to 0 first.
  device.Edit([](FakeAudioDevice::State& s) { s.reads = 0; });
  device.OnRead([this](int reads) {
    if (reads == 5) {
      // 0.53 is the target, 50 plus 3 percent. The look after the verified set finds the level
      // moved, and pressing keys now would apply the change twice.
      device.Edit([](FakeAudioDevice::State& s) { s.level = 0.53f; });
    }
  });
  ASSERT_TRUE(Run(1, {{"steps", 3}, {"toast", true}}).ok());
  EXPECT_EQ(Presses(kVkVolumeUp), 0);
  EXPECT_EQ(shown, std::vector<int>{53});
  EXPECT_EQ(toasts, (std::vector<Toast>{{53, "up", true}}));
  EXPECT_EQ(Records("volume COM failed, falling back to media key").size(), 1u);

  // The first read-back fails after the write was accepted: no key either, the level then shows it.
  keys.Clear();
  shown.clear();
  device.Edit([](FakeAudioDevice::State& s) {
    s.reads = 0;
    s.level = 0.5f;
    s.level_sticks = true;
  });
  // A change made in the hook takes effect with the following read: set at read 1, the error makes
  // read 2, the first read-back, fail, and read 3 works again.
  device.OnRead([this](int reads) {
    device.Edit(
        [&](FakeAudioDevice::State& s) { s.get_level_hr = reads == 1 ? platform::kEFail : platform::kSOk; });
  });
  ASSERT_TRUE(Run(1, {{"steps", 3}}).ok());
  EXPECT_TRUE(keys.Events().empty());
  EXPECT_EQ(shown, std::vector<int>{53});

  // The level cannot be read again: the state is unknown, no key.
  keys.Clear();
  device.Edit([](FakeAudioDevice::State& s) {
    s.reads = 0;
    s.level = 0.5f;
    s.level_sticks = false;
  });
  device.OnRead([this](int reads) {
    if (reads == 5) {
      // With the level unreadable after read 5, nothing tells whether the write took effect. A key
      // might double the change, so it is left out and the skip is logged.
      device.Edit([](FakeAudioDevice::State& s) { s.get_level_hr = platform::kEFail; });
    }
  });
  ASSERT_TRUE(Run(1, {{"steps", 3}}).ok());
  EXPECT_TRUE(keys.Events().empty());
  EXPECT_EQ(Records("volume set not confirmed, media key skipped").size(), 1u);
}

TEST_F(VolumeFixture, CancellationStopsBeforeTheNextPress) {
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  cancel();
  auto st = Run(1, {{"steps", 10}}, ctx);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().Is(base::kCanceled));
  EXPECT_TRUE(keys.Events().empty());

  auto [ctx2, cancel2] = base::Context::WithCancel(base::Context::Background());
  // Cancels in the first pause between presses: 10 steps need 5 presses, one is already out and
  // the second must not follow.
  on_sleep = [&cancel = cancel2](milliseconds) { cancel(); };
  st = Run(-1, {{"steps", 10}, {"toast", true}}, ctx2);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().Is(base::kCanceled));
  EXPECT_EQ(Presses(kVkVolumeDown), 1);
  EXPECT_TRUE(tasks.empty());
}

TEST_F(VolumeFixture, InjectionFailureIsReturned) {
  // A press is two events, down and up. With one accepted the press is incomplete, and the error
  // counts events, 1 of 2, not presses.
  keys.LimitTo(1, "Access is denied");
  const auto st = Run(1, {{"steps", 4}});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "send input: injected 1 of 2: Access is denied");
}

TEST_F(VolumeFixture, ReadAfterFailureShowsNothing) {
  device.Edit([](FakeAudioDevice::State& s) { s.level = 0.5f; });
  // Read 1 is the adjustment's, read 2 its read-back; the read for the capsule fails.
  device.OnRead([this](int reads) {
    if (reads == 2) {
      device.Edit([](FakeAudioDevice::State& s) { s.get_level_hr = platform::kEFail; });
    }
  });
  // The write was confirmed by read 2, so the action succeeds even though the percent for capsule
  // and toast is missing.
  ASSERT_TRUE(Run(1, {{"steps", 4}, {"method", "com"}, {"toast", true}}).ok());
  EXPECT_EQ(Percent(), 54);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(toasts.empty());
  // Without a reading afterwards the record carries the requested delta and the read error in
  // place of after_percent.
  EXPECT_EQ(Records("volume adjusted"),
            (std::vector<std::string>{"level=DEBUG msg=\"volume adjusted\" action=volume_up delta_percent=4 "
                                      "read_after_err=\"get volume scalar: hr=0x80004005\"\n"}));
}

TEST_F(VolumeFixture, ToastFollowsBothSwitchesAndTheCapsuleDoesNot) {
  struct Case {
    // Global switch, the rule's own switch and the action's parameter; a toast needs all three.
    bool global, rule, toast;
    bool want_toast;
  };
  for (const Case& c : {Case{true, true, true, true}, Case{true, false, true, false},
                        Case{false, true, true, false}, Case{true, true, false, false}}) {
    toasts.clear();
    shown.clear();
    tasks.clear();
    sleeps.clear();
    StoreToastSwitch(c.global);
    const base::Context ctx = WithRuleNotify(base::Context::Background(), c.rule);
    device.Edit([](FakeAudioDevice::State& s) { s.level = 0.4f; });
    ASSERT_TRUE(Run(1, {{"steps", 4}, {"method", "com"}, {"toast", c.toast}}, ctx).ok());
    EXPECT_EQ(shown, std::vector<int>{44});
    EXPECT_EQ(toasts, c.want_toast ? (std::vector<Toast>{{44, "up", true}}) : std::vector<Toast>{});

    // The media keys leave the level to the system; a task reads it 60 ms later for the toast.
    toasts.clear();
    ASSERT_TRUE(Run(-1, {{"steps", 2}, {"toast", c.toast}}, ctx).ok());
    // Still 44 and not 42: the two steps down are one recorded key press, which does not move the
    // fake's level.
    EXPECT_EQ(toasts, c.want_toast ? (std::vector<Toast>{{44, "down", true}}) : std::vector<Toast>{});
    EXPECT_EQ(tasks,
              c.want_toast ? std::vector<std::string>{"action.volume.notify"} : std::vector<std::string>{});
    // A single press has no 5 ms gap, so the 60 ms before the reading is the only wait.
    EXPECT_EQ(sleeps,
              c.want_toast ? std::vector<milliseconds>{milliseconds(60)} : std::vector<milliseconds>{});
  }
}

TEST_F(VolumeFixture, MuteTable) {
  struct Case {
    const char* name;
    config::Params params;
    std::function<void(FakeAudioDevice::State&)> setup;
    int key_presses;
    bool muted_after;
    std::vector<std::pair<int, bool>> shown;
    const char* record;
  };
  // Keys are only recorded, so muted_after stays false wherever the key is pressed. An unreadable
  // volume does not stop the COM toggle; the capsule then gets -1 with the muted state.
  const std::vector<Case> cases = {
      {"media presses the key", {}, [](auto&) {}, 1, false, {}, ""},
      {"com toggles and shows", {{"method", "com"}}, [](auto&) {}, 0, true, {{50, true}}, ""},
      {"com, volume unreadable",
       {{"method", "com"}},
       [](auto& s) { s.get_level_hr = platform::kEFail; },
       0,
       true,
       {{-1, true}},
       ""},
      {"com fails, key",
       {{"method", "com"}},
       [](auto& s) { s.set_mute_hr = platform::kENotImpl; },
       1,
       false,
       {},
       "mute COM failed, falling back to media key"},
      {"com not applied, state unchanged, key",
       {{"method", "com"}},
       [](auto& s) { s.mute_sticks = false; },
       1,
       false,
       {},
       "mute COM failed, falling back to media key"},
      {"no device, key",
       {{"method", "com"}},
       [](auto& s) {
         s.open_error = platform::ComError("get default audio endpoint", platform::kElementNotFound);
       },
       1,
       false,
       {},
       "mute COM failed, falling back to media key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device per case, so an error set by one row's setup cannot reach the next.
    FakeAudioDevice fresh;
    platform::Audio a(fresh, keys, [](milliseconds) {});
    deps.audio = &a;
    fresh.Edit(c.setup);
    keys.Clear();
    shown_mute.clear();
    ASSERT_TRUE(Mute(c.params).ok());
    EXPECT_EQ(Presses(kVkVolumeMute), c.key_presses);
    EXPECT_EQ(fresh.Get().muted, c.muted_after);
    EXPECT_EQ(shown_mute, c.shown);
    if (*c.record) {
      EXPECT_FALSE(Records(c.record).empty());
    }
    // deps must stop pointing at the local Audio before the loop body ends and destroys it.
    deps.audio = &audio;
  }
}

TEST_F(VolumeFixture, MuteThatLandsLateIsNotToggledBack) {
  // Reads 1-5 are the toggle's (state, three read-backs, the last look); the change shows at read 6.
  device.Edit([](FakeAudioDevice::State& s) { s.mute_sticks = false; });
  device.OnRead([this](int reads) {
    if (reads == 5) {
      // Set during read 5, the change is first visible at read 6. That reading finds the toggle
      // done; a mute key would have undone it.
      device.Edit([](FakeAudioDevice::State& s) { s.muted = true; });
    }
  });
  ASSERT_TRUE(Mute({{"method", "com"}}).ok());
  EXPECT_TRUE(keys.Events().empty());
  EXPECT_TRUE(device.Get().muted);
  EXPECT_EQ(shown_mute, (std::vector<std::pair<int, bool>>{{50, true}}));
}

// The capsule shows the state the toggle set, even when a later reading does not show it yet (under
// Wine a reading through a new endpoint never does): muted, then unmuted.
TEST_F(VolumeFixture, MuteCapsuleShowsTheStateSet) {
  for (const bool start_muted : {false, true}) {
    SCOPED_TRACE(start_muted ? "unmute" : "mute");
    FakeAudioDevice fresh;
    platform::Audio a(fresh, keys, [](milliseconds) {});
    deps.audio = &a;
    fresh.Edit([&](FakeAudioDevice::State& s) { s.muted = start_muted; });
    // Read 1 is the state, read 2 the verified set; from read 3 on the readings lag behind.
    fresh.OnRead([&](int reads) {
      // Puts the old state back once read 2 has confirmed the toggle, so that later readings
      // contradict what was set.
      if (reads == 2) {
        fresh.Edit([&](FakeAudioDevice::State& s) { s.muted = start_muted; });
      }
    });
    shown_mute.clear();
    ASSERT_TRUE(Mute({{"method", "com"}}).ok());
    EXPECT_EQ(shown_mute, (std::vector<std::pair<int, bool>>{{50, !start_muted}}));
    deps.audio = &audio;
  }
}

TEST_F(VolumeFixture, MuteToastWaitsAndRetries) {
  ASSERT_TRUE(Mute({{"method", "com"}, {"toast", true}}).ok());
  EXPECT_EQ(toasts, (std::vector<Toast>{{0, "mute", true}}));
  EXPECT_EQ(sleeps, std::vector<milliseconds>{milliseconds(80)});

  // The state stays unreadable: three tries 40 ms apart, then the unknown kind.
  toasts.clear();
  sleeps.clear();
  device.Edit([](FakeAudioDevice::State& s) { s.get_mute_hr = platform::kEFail; });
  ASSERT_TRUE(Mute({{"toast", true}}).ok());
  EXPECT_EQ(Presses(kVkVolumeMute), 1);
  EXPECT_EQ(toasts, (std::vector<Toast>{{0, "mute_unknown", true}}));
  // One wait of 80 ms and three of 40 ms, 200 ms in all, before the toast goes out with the
  // unknown kind.
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(80), milliseconds(40), milliseconds(40),
                                               milliseconds(40)}));
  // The failed tries together leave one record, not one per try.
  EXPECT_EQ(Records("volume toast: read mute state failed").size(), 1u);

  // The rule's switch off: no toast and no wait.
  toasts.clear();
  sleeps.clear();
  ASSERT_TRUE(Mute({{"toast", true}}, WithRuleNotify(base::Context::Background(), false)).ok());
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace vantrel::action
