// The capsule's pointer handling on the simulated desktop: a capsule of the test's own (fake time, a
// GUI queue the test runs), a fake endpoint, recorded brightness sets and actions, and mouse events
// injected through the simulated desktop, which hands them to the real hook and reports whether the
// filter swallowed them.
#include "app/osdwheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "action/notify.h"
#include "action/volume.h"
#include "base/tests/wait.h"
#include "gui/app.h"
#include "gui/headless/app_headless.h"
#include "platform/fake_audio.h"
#include "platform/headless/capture_headless.h"
#include "platform/headless/sim_desktop.h"
#include "platform/mouse_hook_hub.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using platform::headless::SimDesktop;

constexpr std::uint32_t kRightButtonDown = 0x0204;
constexpr std::uint32_t kMiddleButtonDown = 0x0207;

// Waits (polling) until `pred` holds.
template <typename P>
bool Eventually(P pred) {
  return base::testing::WaitUntil(pred);
}

// A log sink that also notes whether any line was written on a given thread.
class ThreadSink : public base::LogSink {
 public:
  void Write(std::string_view line) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.emplace_back(line);
    if (std::this_thread::get_id() == watched_) {
      on_watched_ = true;
    }
  }
  void Watch(std::thread::id id) {
    std::lock_guard<std::mutex> lock(mu_);
    watched_ = id;
  }
  bool WroteOnWatched() {
    std::lock_guard<std::mutex> lock(mu_);
    return on_watched_;
  }
  int Count(std::string_view needle) {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.find(needle) != std::string::npos;
    }));
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(mu_);
    std::string s;
    for (const auto& l : lines_) {
      s += l;
    }
    return s;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::thread::id watched_;
  bool on_watched_ = false;
};

// What a recorded wheel action saw.
struct Step {
  std::string type;
  config::Params params;
  bool rule_notify = true;
};

class RecordingAction : public action::Action {
 public:
  RecordingAction(std::string type, std::function<base::Status(Step)> on)
      : type_(std::move(type)), on_(std::move(on)) {}
  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    return on_(Step{type_, params, action::RuleNotify(ctx)});
  }
  base::Status Validate(const config::Params&) const override { return {}; }

 private:
  std::string type_;
  std::function<base::Status(Step)> on_;
};

class OsdPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::headless::Reset();
    gui::headless::SetPointer({960, 540});
    auto sink = std::make_unique<ThreadSink>();
    sink_ = sink.get();
    logger_ = std::make_shared<base::Logger>(std::move(sink), &level_);

    osd::CapsuleDeps cd = osd::SystemCapsuleDeps(app_);
    cd.timers = timers_;
    cd.post_to_gui = [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(gui_mu_);
      if (std::this_thread::get_id() == no_posts_from_) {
        posted_from_it_ = true;
      }
      gui_.push_back(std::move(fn));
      return true;
    };
    cd.now = [] { return std::chrono::steady_clock::time_point(1h); };
    capsule_ = std::make_unique<osd::Capsule>(std::move(cd));
    capsule_->Init(logger_);
    capsule_->SetPosition("bottom", 64);

    deps_.capsule = capsule_.get();
    deps_.audio = &audio_;
    deps_.logger = logger_;
    deps_.set_brightness = [this](int p) {
      std::function<platform::BrightnessResult(int)> hook;
      {
        std::lock_guard<std::mutex> lock(mu_);
        brightness_.push_back(p);
        hook = on_brightness_;
      }
      return hook ? hook(p) : platform::BrightnessResult{p, 1, false, std::nullopt};
    };
    deps_.new_action = [this](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
      if (new_action_) {
        return new_action_(type);
      }
      return std::shared_ptr<action::Action>(std::make_shared<RecordingAction>(type, [this](Step s) {
        std::lock_guard<std::mutex> lock(mu_);
        steps_.push_back(std::move(s));
        return base::Status{};
      }));
    };
    deps_.current_config = [this] {
      std::lock_guard<std::mutex> lock(mu_);
      return config_;
    };
  }

  void TearDown() override {
    pointer_.reset();
    EXPECT_EQ(desktop_.InstalledHooks(), 0u);
  }

  void Start() {
    pointer_ = std::make_unique<OsdPointer>(deps_);
    ASSERT_TRUE(pointer_->Start(ctx_).ok());
  }

  // The GUI queue, run on the test's thread.
  void RunGui() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(gui_mu_);
        if (gui_.empty()) {
          return;
        }
        fn = std::move(gui_.front());
        gui_.pop_front();
      }
      fn();
    }
  }
  void Show(osd::Content c) {
    capsule_->Show(c);
    RunGui();
    ASSERT_TRUE(capsule_->Visible());
  }

  // A mouse message at a point, after a move there when the pointer is elsewhere; true when a hook
  // swallowed it.
  bool At(std::uint32_t message, int x, int y, int data = 0) {
    const platform::CursorPoint p = desktop_.Cursor();
    if (p.x != x || p.y != y) {
      desktop_.MoveTo(x, y);
    }
    return desktop_.Send(message, data);
  }
  bool Press(int x, int y) { return At(platform::kLeftButtonDown, x, y); }
  bool Release(int x, int y) { return At(platform::kLeftButtonUp, x, y); }
  bool Move(int x, int y) { return desktop_.MoveTo(x, y); }
  bool Wheel(int x, int y, int delta) {
    return At(platform::kMouseWheel, x, y,
              static_cast<int>(static_cast<std::uint32_t>(delta & 0xFFFF) << 16));
  }

  // The bottom capsule on 1920 × 1080 at 100 %: (830, 924), 260 × 52; its bar runs from x 872 for 152.
  static int BarX(int percent) { return 872 + (percent * 152 + 50) / 100; }
  static constexpr int kBarY = 950;

  int Volume() { return platform::PercentFromLevel(device_.Get().level); }
  int LevelWrites() { return device_.Get().level_writes; }
  std::vector<int> BrightnessSets() {
    std::lock_guard<std::mutex> lock(mu_);
    return brightness_;
  }
  std::vector<Step> Steps() {
    std::lock_guard<std::mutex> lock(mu_);
    return steps_;
  }
  void SetConfig(std::shared_ptr<const config::Config> c) {
    std::lock_guard<std::mutex> lock(mu_);
    config_ = std::move(c);
  }

  SimDesktop desktop_;  // first made, last gone: the pointer's hooks run on it
  platform::headless::SimScreen screen_;
  gui::Application app_;
  base::LevelVar level_{base::Level::kDebug};
  ThreadSink* sink_ = nullptr;
  std::shared_ptr<base::Logger> logger_;
  std::shared_ptr<base::TimerService> timers_ =
      base::TimerService::Manual([] { return std::chrono::steady_clock::time_point(1h); });
  std::mutex gui_mu_;  // guards the GUI queue and the two fields after it
  std::deque<std::function<void()>> gui_;
  std::thread::id no_posts_from_;
  bool posted_from_it_ = false;
  std::unique_ptr<osd::Capsule> capsule_;

  platform::FakeAudioDevice device_;
  platform::RecordingKeySink keys_;
  platform::Audio audio_{device_, keys_, [](std::chrono::milliseconds) {}};

  std::mutex mu_;  // guards what the tasks record and the configuration
  std::vector<int> brightness_;
  std::function<platform::BrightnessResult(int)> on_brightness_;
  std::vector<Step> steps_;
  std::function<base::Result<std::shared_ptr<action::Action>>(const std::string&)> new_action_;
  std::shared_ptr<const config::Config> config_;

  base::Context ctx_ = base::Context::Background();
  OsdPointerDeps deps_;
  std::unique_ptr<OsdPointer> pointer_;
};

TEST_F(OsdPointerTest, PressDragReleaseSetsTheVolumeAndEndsWithOneApply) {
  device_.Edit([](auto& s) { s.level = 0.30f; });
  Start();
  Show({osd::Kind::kVolume, 30, false, false});
  const std::uint64_t passed = desktop_.EventsPassedOn();

  // The press at the bar's 75 % point sets 75 at once and never reaches the window underneath.
  EXPECT_TRUE(Press(BarX(75), kBarY));
  ASSERT_TRUE(Eventually([&] { return Volume() == 75; }));
  EXPECT_TRUE(pointer_->Dragging());
  EXPECT_EQ(capsule_->Snapshot(), (osd::Content{osd::Kind::kVolume, 75, false, false}));

  // Moves pass on, also past the bar's end, which reads as 0.
  EXPECT_FALSE(Move(BarX(40), kBarY));
  EXPECT_FALSE(Move(700, 1000));
  ASSERT_TRUE(Eventually([&] { return Volume() == 0; }));
  // The moves' applies are all done (the second move may have come while the first one was applied).
  ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
  EXPECT_EQ(capsule_->Snapshot().percent, 0);

  // The release is swallowed and makes exactly one more apply, of the level where it let go.
  const int writes = LevelWrites();
  EXPECT_TRUE(Release(700, 1000));
  EXPECT_FALSE(pointer_->Dragging());
  ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
  EXPECT_EQ(LevelWrites(), writes + 1);
  EXPECT_EQ(Volume(), 0);
  EXPECT_EQ(desktop_.EventsPassedOn(), passed + 3);  // the moves only, not the press or release
  EXPECT_EQ(sink_->Count("msg=\"osd drag begin\" percent=75 kind=volume"), 1);
  EXPECT_EQ(sink_->Count("msg=\"osd drag preview\" percent=0"), 1);
  EXPECT_EQ(sink_->Count("osd drag adjust failed"), 0);
}

TEST_F(OsdPointerTest, DragOnTheMuteCapsuleUnmutesFirst) {
  device_.Edit([](auto& s) {
    s.level = 0.20f;
    s.muted = true;
  });
  Start();
  Show({osd::Kind::kMute, 20, true, false});
  EXPECT_TRUE(Press(BarX(50), kBarY));
  ASSERT_TRUE(Eventually([&] { return Volume() == 50; }));
  EXPECT_FALSE(device_.Get().muted);
  EXPECT_EQ(capsule_->Snapshot(), (osd::Content{osd::Kind::kVolume, 50, false, false}));
  EXPECT_TRUE(Release(BarX(50), kBarY));
  EXPECT_EQ(sink_->Count("msg=\"osd drag begin\" percent=50 kind=mute"), 1);

  // A failing unmute is recorded and the level is set all the same.
  device_.Edit([](auto& s) {
    s.muted = true;
    s.set_mute_hr = static_cast<platform::HResult>(0x80070005);
  });
  Show({osd::Kind::kMute, 50, true, false});
  EXPECT_TRUE(Press(BarX(25), kBarY));
  ASSERT_TRUE(Eventually([&] { return Volume() == 25; }));
  EXPECT_TRUE(Release(BarX(25), kBarY));
  EXPECT_TRUE(Eventually([&] { return sink_->Count("osd drag unmute failed") == 1; }));
}

TEST_F(OsdPointerTest, TheDragKeepsItsKindWhenAnotherShowArrives) {
  device_.Edit([](auto& s) { s.level = 0.30f; });
  Start();
  Show({osd::Kind::kVolume, 30, false, false});
  EXPECT_TRUE(Press(BarX(60), kBarY));
  ASSERT_TRUE(Eventually([&] { return Volume() == 60; }));
  // The brightness worker shows its result in the middle of the drag.
  Show({osd::Kind::kBrightness, 80, false, false});
  Move(BarX(20), kBarY);
  ASSERT_TRUE(Eventually([&] { return Volume() == 20; }));
  EXPECT_TRUE(Release(BarX(20), kBarY));
  ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
  EXPECT_EQ(capsule_->Snapshot().kind, osd::Kind::kVolume);
  EXPECT_TRUE(BrightnessSets().empty());
  EXPECT_EQ(Volume(), 20);
}

TEST_F(OsdPointerTest, SlowMonitorNeitherBlocksTheFilterNorQueuesABacklog) {
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool open = false, entered = false;
  on_brightness_ = [&](int p) {
    std::unique_lock<std::mutex> lock(gate_mu);
    entered = true;
    gate_cv.notify_all();
    gate_cv.wait_for(lock, 5s, [&] { return open; });
    return platform::BrightnessResult{p, 1, false, std::nullopt};
  };
  Start();
  Show({osd::Kind::kBrightness, 10, false, true});
  EXPECT_TRUE(Press(BarX(20), kBarY));
  {
    std::unique_lock<std::mutex> lock(gate_mu);
    ASSERT_TRUE(gate_cv.wait_for(lock, 2s, [&] { return entered; }));
  }
  // The monitor holds the drag task; the hook goes on (how fast is for the filter benchmark).
  for (int i = 0; i <= 200; ++i) {
    Move(BarX(20 + i * 70 / 200), kBarY);
  }
  EXPECT_TRUE(Release(BarX(90), kBarY));
  {
    std::lock_guard<std::mutex> lock(gate_mu);
    EXPECT_FALSE(open);  // every event above was handled while the monitor call was still under way
    open = true;
  }
  gate_cv.notify_all();

  ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
  const std::vector<int> sets = BrightnessSets();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back(), 90);
  EXPECT_EQ(sets.front(), 20);
  EXPECT_LE(sets.size(), 3u) << "a backlog of levels was applied";
  EXPECT_EQ(capsule_->Snapshot(), (osd::Content{osd::Kind::kBrightness, 90, false, true}));
  EXPECT_EQ(audio_.GetMasterVolumePercent().value(), 50);  // untouched
  pointer_.reset();                                        // its tasks use this test's locals
}

TEST_F(OsdPointerTest, MovesAreRecordedByTheTaskAndOnlyTheFirstFive) {
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  int applies = 0;
  // Each apply waits until the test has made the next move, so that every move gets an apply.
  on_brightness_ = [&](int p) {
    std::lock_guard<std::mutex> lock(gate_mu);
    ++applies;
    gate_cv.notify_all();
    return platform::BrightnessResult{p, 1, false, std::nullopt};
  };
  Start();
  Show({osd::Kind::kBrightness, 10, false, false});
  sink_->Watch(std::this_thread::get_id());
  auto wait_applies = [&](int n) {
    std::unique_lock<std::mutex> lock(gate_mu);
    return gate_cv.wait_for(lock, 2s, [&] { return applies >= n; });
  };
  EXPECT_TRUE(Press(BarX(10), kBarY));
  ASSERT_TRUE(wait_applies(1));
  for (int i = 1; i <= 8; ++i) {
    Move(BarX(10 + i * 5), kBarY);
    ASSERT_TRUE(wait_applies(1 + i));
  }
  EXPECT_TRUE(Release(BarX(50), kBarY));
  ASSERT_TRUE(wait_applies(10));
  EXPECT_EQ(sink_->Count("msg=\"osd drag move\""), 5) << sink_->All();
  EXPECT_EQ(sink_->Count("msg=\"osd drag move\" x=" + std::to_string(BarX(15)) + " y=950 percent=15"), 1);
  EXPECT_FALSE(sink_->WroteOnWatched()) << "a record was written inside the hook";
  pointer_.reset();  // its tasks use this test's locals
}

TEST_F(OsdPointerTest, WhatTheFilterTakes) {
  Start();
  Show({osd::Kind::kVolume, 30, false, false});
  struct Case {
    const char* what;
    std::uint32_t message;
    int x, y;
    bool swallowed;
  } cases[] = {
      {"press outside", platform::kLeftButtonDown, 200, 200, false},
      {"release without a drag", platform::kLeftButtonUp, BarX(50), kBarY, false},
      {"wheel outside", platform::kMouseWheel, 200, 200, false},
      {"wheel just left of it", platform::kMouseWheel, 829, kBarY, false},
      {"wheel just below it", platform::kMouseWheel, BarX(50), 976, false},
      {"move over it", platform::kMouseMove, BarX(50), kBarY, false},
      {"right press over it", kRightButtonDown, BarX(50), kBarY, false},
      {"middle press over it", kMiddleButtonDown, BarX(50), kBarY, false},
      {"horizontal wheel over it", platform::kMouseHWheel, BarX(50), kBarY, false},
      {"wheel on its first pixel", platform::kMouseWheel, 830, 924, true},
      {"wheel on its last pixel", platform::kMouseWheel, 1089, 975, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(At(c.message, c.x, c.y, static_cast<int>(120u << 16)), c.swallowed) << c.what;
  }
  EXPECT_FALSE(pointer_->Dragging());

  // A press outside while a drag is still recorded (its release never came) ends it and passes on.
  EXPECT_TRUE(Press(BarX(50), kBarY));
  EXPECT_TRUE(pointer_->Dragging());
  EXPECT_FALSE(Press(200, 200));
  EXPECT_FALSE(pointer_->Dragging());
  EXPECT_FALSE(Release(200, 200));
}

TEST_F(OsdPointerTest, NothingIsTakenWhileTheCapsuleIsHidden) {
  Start();
  for (std::uint32_t m : {platform::kLeftButtonDown, platform::kMouseWheel, platform::kLeftButtonUp}) {
    EXPECT_FALSE(At(m, BarX(50), kBarY, static_cast<int>(120u << 16))) << m;
  }
  EXPECT_FALSE(pointer_->Dragging());
}

// The glow follows the pointer; its redraws are posted by a task, never from inside the hook.
TEST_F(OsdPointerTest, HoverFollowsThePointer) {
  Start();
  Show({osd::Kind::kVolume, 30, false, false});
  auto queued = [this] {
    std::lock_guard<std::mutex> lock(gui_mu_);
    return gui_.size();
  };
  {
    std::lock_guard<std::mutex> lock(gui_mu_);
    no_posts_from_ = std::this_thread::get_id();
  }
  Move(BarX(50), kBarY);
  EXPECT_TRUE(capsule_->Model().hover);
  ASSERT_TRUE(Eventually([&] { return queued() == 1; }));
  RunGui();
  Move(200, 200);
  EXPECT_FALSE(capsule_->Model().hover);
  ASSERT_TRUE(Eventually([&] { return queued() == 1; }));
  std::lock_guard<std::mutex> lock(gui_mu_);
  EXPECT_FALSE(posted_from_it_);
}

// A drag that drifts onto a neighbouring display reads every move against the bar it started on: the
// capsule's shows during the drag keep its display and rectangle.
TEST_F(OsdPointerTest, TheCapsuleStaysWhereItIsForTheWholeDrag) {
  gui::headless::SetDisplays({
      gui::MakeDisplay(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true),
      gui::MakeDisplay(2, {1920, 0, 3840, 2160}, {1920, 0, 3840, 2120}, 1, false),
  });
  capsule_->SetPosition("right", 0);
  gui::headless::SetPointer({1900, 500});
  Start();
  Show({osd::Kind::kBrightness, 50, false, false});
  const platform::PixelRect r = capsule_->Geometry();
  ASSERT_EQ(r, (platform::PixelRect{1868, 390, 52, 260}));
  // The vertical bar runs up from 206 pixels below the capsule's top for 152.
  const auto bar_y = [&](int percent) { return r.y + 206 - (percent * 152 + 50) / 100; };
  const auto drift_to = [&](int x, int y) {
    gui::headless::SetPointer({x, y});
    Move(x, y);
    ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
    RunGui();  // the apply's show
  };

  EXPECT_TRUE(Press(1890, bar_y(50)));
  ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
  RunGui();
  drift_to(1925, bar_y(83));  // onto the second display, up to 83 %
  EXPECT_EQ(capsule_->Geometry(), r);
  drift_to(1926, bar_y(83));
  EXPECT_EQ(capsule_->Geometry(), r);
  EXPECT_TRUE(Release(1926, bar_y(83)));
  ASSERT_TRUE(Eventually([&] { return pointer_->DragIdle(); }));
  EXPECT_EQ(BrightnessSets(), (std::vector<int>{50, 83, 83, 83}));
  EXPECT_EQ(capsule_->Snapshot().percent, 83);
}

// The hook reports physical pixels; the capsule is placed in units. Whatever the display's scale and
// origin, a press lands on the capsule exactly where it is drawn and reads the percent under it.
TEST_F(OsdPointerTest, PressesMeetTheCapsuleAtEveryScaleAndOrigin) {
  struct Case {
    const char* what;
    gui::IRect bounds, work;
    float scale;
    gui::PixelPoint pointer;
    platform::PixelRect want;  // the capsule in pixels
  } cases[] = {
      {"100 %", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0f, {960, 540}, {830, 924, 260, 52}},
      {"150 %", {0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 1.5f, {100, 100}, {1245, 1386, 390, 78}},
      {"200 %", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 2.0f, {100, 100}, {1660, 1848, 520, 104}},
      {"150 % left of and above the primary",
       {-2880, -200, 0, 1420},
       {-2880, -200, 0, 1360},
       1.5f,
       {-1000, 500},
       {-1635, 1186, 390, 78}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<gui::Display> displays{gui::MakeDisplay(1, c.bounds, c.work, c.scale, c.bounds.x0 == 0)};
    if (c.bounds.x0 != 0) {
      displays.push_back(gui::MakeDisplay(2, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true));
    }
    gui::headless::SetDisplays(displays);
    gui::headless::SetPointer(c.pointer);
    Show({osd::Kind::kBrightness, 50, false, false});
    ASSERT_EQ(capsule_->Geometry(), c.want);
    const platform::PixelRect& r = c.want;
    const int y = r.y + r.h / 2;
    EXPECT_FALSE(Press(r.x - 1, y));
    EXPECT_FALSE(Press(r.x + r.w, y));
    // 25 % of the bar: 42 + 38 units from the capsule's left side.
    EXPECT_TRUE(Press(r.x + static_cast<int>(80 * c.scale), y));
    EXPECT_EQ(pointer_->DragTarget(), 25);
    EXPECT_TRUE(Release(r.x + static_cast<int>(80 * c.scale), y));
    ASSERT_TRUE(Eventually([&] { return !BrightnessSets().empty() && BrightnessSets().back() == 25; }));
    std::lock_guard<std::mutex> lock(mu_);
    brightness_.clear();
  }
}

std::shared_ptr<const config::Config> RulesWith(std::vector<config::Rule> rules) {
  auto c = std::make_shared<config::Config>();
  c->rules = {std::move(rules), true};
  return c;
}

config::Rule RuleOf(bool enabled, const std::vector<std::pair<std::string, config::Params>>& actions) {
  config::Rule r;
  r.enabled = enabled;
  for (auto& [type, params] : actions) {
    r.actions.push_back({type, {params, true}});
  }
  return r;
}

TEST_F(OsdPointerTest, WheelRunsTheUsersStepActionsQuietly) {
  SetConfig(RulesWith({
      RuleOf(false, {{"volume_up", {{"steps", 10}}}}),
      RuleOf(true, {{"show_notification", {}}, {"volume_up", {{"steps", 4}}}, {"volume_up", {{"steps", 6}}}}),
      RuleOf(true, {{"brightness_down", {{"steps", 7.0}}}}),
  }));
  Start();
  struct Case {
    osd::Content shown;
    int delta;
    const char* type;
    config::Params params;
  } cases[] = {
      {{osd::Kind::kVolume, 30, false, false}, 120, "volume_up", {{"steps", 4}}},
      {{osd::Kind::kVolume, 30, false, false}, -120, "volume_down", {}},
      {{osd::Kind::kMute, 30, true, false}, 15, "volume_up", {{"steps", 4}}},
      {{osd::Kind::kBrightness, 30, false, false}, -360, "brightness_down", {{"steps", 7.0}}},
      {{osd::Kind::kBrightness, 30, false, false}, 120, "brightness_up", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Show(c.shown);
    const std::size_t before = Steps().size();
    EXPECT_TRUE(Wheel(BarX(50), kBarY, c.delta));
    ASSERT_TRUE(Eventually([&] { return Steps().size() == before + 1; }));
    const Step s = Steps().back();
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.params, c.params);
    EXPECT_FALSE(s.rule_notify);
  }

  // Without a configuration every kind runs with its own defaults.
  SetConfig(nullptr);
  EXPECT_TRUE(Wheel(BarX(50), kBarY, 120));
  ASSERT_TRUE(Eventually([&] { return Steps().size() == 6; }));
  EXPECT_TRUE(Steps().back().params.empty());
}

TEST_F(OsdPointerTest, WheelStepsTheRealVolumeActionWithoutAToast) {
  SetConfig(RulesWith({RuleOf(true, {{"volume_up", {{"steps", 4}, {"method", "com"}, {"toast", true}}}})}));
  device_.Edit([](auto& s) { s.level = 0.30f; });
  action::StoreToastSwitch(true);
  std::atomic<int> toasts{0};
  action::VolumeDeps vd;
  vd.audio = &audio_;
  vd.show_volume = [this](int p) { capsule_->Show({osd::Kind::kVolume, p, false, false}); };
  vd.show_mute = [](int, bool) {};
  vd.notify = [&](int, const std::string&, bool allowed) { toasts += allowed ? 1 : 0; };
  vd.sleep = [](std::chrono::milliseconds) {};
  vd.go = [](const std::string&, const std::function<void()>& body) { body(); };
  vd.log = logger_;
  new_action_ = [vd](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
    return action::NewVolumeStepAction(type == "volume_up" ? 1 : -1, vd);
  };
  Start();
  Show({osd::Kind::kVolume, 30, false, false});
  EXPECT_TRUE(Wheel(BarX(50), kBarY, 120));
  ASSERT_TRUE(Eventually([&] { return Volume() == 34; }));
  ASSERT_TRUE(Eventually([&] { return capsule_->Snapshot().percent == 34; }));
  EXPECT_EQ(toasts.load(), 0);
  pointer_.reset();  // its tasks use this test's locals
}

// A failure inside one drag apply or one wheel step costs only that step.
TEST_F(OsdPointerTest, FailingStepsAreRecordedAndHandlingGoesOn) {
  std::atomic<int> throws{1};
  on_brightness_ = [&](int p) -> platform::BrightnessResult {
    if (throws.fetch_sub(1) > 0) {
      throw std::runtime_error("monitor gone");
    }
    return {p, 0, false, base::Error("brightness: no DDC/CI-capable monitor")};
  };
  int calls = 0;
  new_action_ = [&](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
    switch (calls++) {
      case 0:
        return base::Error("unknown action type \"" + type + "\"");
      case 1:
        return std::shared_ptr<action::Action>(std::make_shared<RecordingAction>(
            type, [](const Step&) -> base::Status { throw std::logic_error("bad step"); }));
      default:
        return std::shared_ptr<action::Action>(std::make_shared<RecordingAction>(
            type, [](const Step&) { return base::Status(base::Error("endpoint busy")); }));
    }
  };
  Start();
  Show({osd::Kind::kBrightness, 30, false, false});
  EXPECT_TRUE(Press(BarX(40), kBarY));
  ASSERT_TRUE(Eventually([&] { return sink_->Count("msg=\"osd drag panic\" panic=\"monitor gone\"") == 1; }))
      << sink_->All();
  EXPECT_TRUE(Release(BarX(40), kBarY));
  ASSERT_TRUE(Eventually([&] {
    return sink_->Count(
               "msg=\"osd drag adjust failed\" kind=brightness percent=40 err=\"brightness: no DDC/CI") == 1;
  })) << sink_->All();

  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Wheel(BarX(40), kBarY, 120));
  }
  ASSERT_TRUE(Eventually([&] { return sink_->Count("osd scroll action failed") == 1; })) << sink_->All();
  EXPECT_EQ(sink_->Count("msg=\"osd scroll action unavailable\" id=brightness_up"), 1);
  EXPECT_EQ(sink_->Count("msg=\"osd scroll panic\" panic=\"bad step\""), 1);
  EXPECT_EQ(sink_->Count("msg=\"osd scroll action failed\" id=brightness_up err=\"endpoint busy\""), 1);
  pointer_.reset();  // its tasks use this test's locals
}

TEST_F(OsdPointerTest, AHookThatCannotInstallTakesNothing) {
  struct Case {
    const char* what;
    std::optional<base::Error> error;
    std::chrono::milliseconds delay;
  } cases[] = {
      {"install error", base::Error("set windows hook: access denied"), 0ms},
      {"install later than the wait", std::nullopt, 150ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_.SetHookInstallError(c.error);
    desktop_.SetHookInstallDelay(c.delay);
    deps_.hook_install_wait = 20ms;
    pointer_ = std::make_unique<OsdPointer>(deps_);
    EXPECT_FALSE(pointer_->Start(ctx_).ok());
    EXPECT_TRUE(pointer_->Ended());
    ASSERT_TRUE(Eventually([&] { return desktop_.HookThreads() == 0; }));
    Show({osd::Kind::kVolume, 30, false, false});
    EXPECT_FALSE(Press(BarX(50), kBarY));
    EXPECT_FALSE(Wheel(BarX(50), kBarY, 120));
    EXPECT_FALSE(Release(BarX(50), kBarY));
  }
  EXPECT_EQ(sink_->Count("msg=\"osd mouse hook failed\""), 2);
}

// The capsule's handling and the pointer triggers share the program's one system hook, the capsule's
// asked first: a wheel turn it swallows over itself is no notch for an edge whose zone it lies in.
TEST_F(OsdPointerTest, TheCapsuleAndThePointerTriggersShareOneHook) {
  platform::DisplayChanges displays;
  auto made = trigger::EdgeWheelTrigger::New({{"edge", "bottom"}, {"threshold_px", 200}}, displays);
  ASSERT_TRUE(made.ok());
  const std::unique_ptr<trigger::Trigger> edge = std::move(made).value();
  std::atomic<int> notches{0};
  ASSERT_TRUE(edge->Start(ctx_, [&](const trigger::Event&) { ++notches; }).ok());
  Start();
  EXPECT_EQ(desktop_.InstalledHooks(), 1u);
  EXPECT_EQ(platform::InstalledMouseHooks(), 1u);

  Show({osd::Kind::kVolume, 30, false, false});
  EXPECT_TRUE(Wheel(BarX(50), kBarY, 120));  // over the capsule: one step of the capsule's own
  EXPECT_FALSE(Wheel(200, kBarY, 120));      // beside it, in the edge's zone: a notch
  ASSERT_TRUE(Eventually([&] { return notches.load() == 1 && Steps().size() == 1; }));
  ASSERT_TRUE(Eventually([] { return platform::MouseHookHub::Shared().SubscribersIdle(); }));
  EXPECT_EQ(notches.load(), 1);
  ASSERT_TRUE(edge->Stop().ok());
  pointer_.reset();  // its tasks use this test's locals
}

TEST_F(OsdPointerTest, EverythingEndsWithTheContext) {
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  ctx_ = ctx;
  Start();
  EXPECT_EQ(desktop_.InstalledHooks(), 1u);
  cancel();
  ASSERT_TRUE(Eventually([&] { return pointer_->Ended() && desktop_.InstalledHooks() == 0; }));
  Show({osd::Kind::kVolume, 30, false, false});
  EXPECT_FALSE(Press(BarX(50), kBarY));
}

}  // namespace
}  // namespace vantrel::app
