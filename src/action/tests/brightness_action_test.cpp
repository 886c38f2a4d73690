/*
 * Tests the brightness actions together with the queue that applies their changes on a worker,
 * using a recorder or fake monitors in place of the real system. Execute returns before its change
 * is applied, so the tests call WaitIdle before they look at results. To make changes pile up, a
 * test holds the first one at a gate, waits until it has begun, queues more and then opens the
 * gate. The global toast switch is process-wide, and the test that changes it sets it back.
 */
#include "action/brightness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "action/builtins.h"
#include "action/late_result.h"
#include "action/notify.h"
#include "action/registry.h"
#include "base/sync.h"
#include "base/task.h"
#include "platform/headless/sim_desktop.h"
#include "platform/tests/fake_brightness.h"

namespace vantrel::action {
namespace {

using namespace std::chrono_literals;

// One call to show the capsule; comparable, so that a test can check the whole sequence at once.
struct Shown {
  int percent;
  bool software;
  bool operator==(const Shown&) const = default;
};
// One call of the toast callback. The queue calls it even when the toast is not allowed, so the
// decision is recorded in `allowed`.
struct Toast {
  std::string title;
  std::string text;
  bool allowed;
  bool operator==(const Toast&) const = default;
};

// A queue whose change is scripted and whose capsule, toast, clock and log are recorded.
class Recorder {
 public:
  // The logger gets the address of level_, which is declared before logger_ and therefore
  // destroyed after it.
  Recorder() : level_(base::Level::kDebug) {
    auto [logger, sink] = base::NewMemoryLogger(&level_);
    logger_ = logger;
    sink_ = sink;
  }

  // The callbacks capture this, so the recorder must outlive the queue; the tests declare it
  // first. Callbacks for changes at a point are left unset, and a test that needs them supplies
  // its own.
  BrightnessQueueDeps Deps() {
    BrightnessQueueDeps d;
    d.adjust = [this](int delta) {
      std::function<platform::BrightnessResult(int)> script;
      {
        // The lock covers just the bookkeeping. Waiting at the gate or running the script under it
        // would block a test that reads deltas() meanwhile.
        std::lock_guard<std::mutex> lock(mu_);
        deltas_.push_back(delta);
        script = script_;
      }
      // The delta is already recorded when a change stops here. gate_ is read without the lock, so
      // it must be set before the first change is queued. Once the gate has fired, later changes
      // run straight through.
      if (gate_) {
        entered_.Fire();
        gate_->Wait();
      }
      if (script) {
        return script(delta);
      }
      // Without a script a change starts from 50 and does not build on the one before: deltas 5
      // and 25 give 55 and 75, not 55 and 80.
      platform::BrightnessResult r;
      r.percent = 50 + delta;
      r.applied = 1;
      return r;
    };
    d.show = [this](int percent, bool software) {
      std::lock_guard<std::mutex> lock(mu_);
      shown_.push_back({percent, software});
    };
    d.toast = [this](const std::string& title, const std::string& text, bool allowed) {
      std::lock_guard<std::mutex> lock(mu_);
      toasts_.push_back({title, text, allowed});
    };
    // Time stands still unless SetClock moves it, so tests of time limits need no waiting.
    d.now = [this] { return std::chrono::steady_clock::time_point(now_.load()); };
    d.log = logger_;
    return d;
  }

  void Script(std::function<platform::BrightnessResult(int)> fn) {
    std::lock_guard<std::mutex> lock(mu_);
    script_ = std::move(fn);
  }
  // The next change blocks until the returned signal fires; `entered` fires when it has begun.
  void HoldChanges(base::OneShot* gate) { gate_ = gate; }
  base::OneShot& entered() { return entered_; }
  void SetClock(std::chrono::steady_clock::duration t) { now_ = t; }

  // Returns a copy made under the lock, so the worker may go on appending while the test compares.
  std::vector<int> deltas() {
    std::lock_guard<std::mutex> lock(mu_);
    return deltas_;
  }
  std::vector<Shown> shown() {
    std::lock_guard<std::mutex> lock(mu_);
    return shown_;
  }
  std::vector<Toast> toasts() {
    std::lock_guard<std::mutex> lock(mu_);
    return toasts_;
  }
  // Matches a plain part of the line, in the order the lines were logged.
  std::vector<std::string> Records(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& line : sink_->Lines()) {
      if (line.find(part) != std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  }

 private:
  base::LevelVar level_;
  std::shared_ptr<base::Logger> logger_;
  base::MemorySink* sink_ = nullptr;
  std::mutex mu_;
  std::function<platform::BrightnessResult(int)> script_;
  // Not owned; null means that changes are not held.
  base::OneShot* gate_ = nullptr;
  base::OneShot entered_;
  // Atomic because the test thread sets it while the worker may read it.
  std::atomic<std::chrono::steady_clock::duration> now_{std::chrono::hours(1)};
  std::vector<int> deltas_;
  std::vector<Shown> shown_;
  std::vector<Toast> toasts_;
};

// Takes any parameter value, so that tests can also pass fractions and text.
config::Params Steps(config::ParamValue v) { return config::Params{{"steps", std::move(v)}}; }

TEST(BrightnessAction, KindsAndValidation) {
  Recorder rec;
  BrightnessQueue queue(rec.Deps());
  const BrightnessAction up(+1, queue), down(-1, queue);
  EXPECT_EQ(BrightnessUpKind(queue).name, "屏幕调亮");
  EXPECT_EQ(BrightnessDownKind(queue).name, "屏幕调暗");

  const std::vector<ParamSpec> s = BrightnessUpKind(queue).params;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].name, "monitors");
  EXPECT_EQ(s[1].options, (std::vector<std::string>{"all", "under_pointer"}));
  EXPECT_EQ(s[1].labels, (std::vector<std::string>{"所有显示器", "光标所在的显示器"}));
  EXPECT_EQ(s[0].name, "steps");
  EXPECT_EQ(s[0].label, "步进(百分比)");
  EXPECT_EQ(s[0].type, "int");
  EXPECT_FALSE(s[0].required);
  // This is the value the descriptor offers. An action run without the parameter moves by 1, not
  // by 5.
  EXPECT_EQ(s[0].default_value, config::ParamValue(5));
  EXPECT_EQ(s[0].help, "每格滚轮改变的亮度百分比（1-100）");

  EXPECT_TRUE(up.Validate(Steps(0)).ok());
  EXPECT_TRUE(up.Validate({}).ok());
  const base::Status bad = up.Validate(Steps(-1));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "brightness: steps must be >= 0");
  // The value is -1.5, which is cut to -1 and so is still negative.
  EXPECT_FALSE(down.Validate(Steps(-0.5 - 1)).ok());
  EXPECT_TRUE(up.Validate({{"monitors", "under_pointer"}}).ok());
  EXPECT_TRUE(up.Validate({{"monitors", "all"}}).ok());
  const base::Status odd = up.Validate({{"monitors", "primary"}});
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().message(), R"(brightness: monitors must be "all" or "under_pointer")");
}

// Three monitors side by side, the pointer over the middle one: "under_pointer" changes that one alone
// and shows its level on it; "all" changes every monitor that answers, as before.
TEST(BrightnessAction, UnderThePointerChangesOnlyThatMonitor) {
  // The action is never given a pointer position; it finds the one set on this simulated desktop
  // through MoveTo.
  platform::headless::SimDesktop desktop;
  desktop.SetMonitors({{-1920, 0, 0, 1080}, {0, 0, 2560, 1440}, {2560, 0, 4480, 1080}});
  platform::testing::FakeMonitor left = platform::testing::FakeMonitor::Answering(50);
  platform::testing::FakeMonitor middle = platform::testing::FakeMonitor::Answering(50);
  platform::testing::FakeMonitor right = platform::testing::FakeMonitor::Answering(50);
  platform::testing::FakeBrightnessSystem sys;
  // The rectangles repeat those given to the desktop, so that a pointer position falls on the same
  // monitor for the controller.
  sys.displays = {{{&left}, std::nullopt, false, -1920, 0, 0, 1080},
                  {{&middle}, std::nullopt, false, 0, 0, 2560, 1440},
                  {{&right}, std::nullopt, false, 2560, 0, 4480, 1080}};
  platform::BrightnessController controller(sys);
  Recorder rec;
  BrightnessQueueDeps deps = rec.Deps();
  // Sends changes to the controller instead of the recorder's own adjust; the recorder still notes
  // the capsule and toast calls.
  deps.adjust = [&](int delta) { return controller.Adjust(delta); };
  deps.adjust_at = [&](int delta, ScreenPoint at) { return controller.AdjustAt(delta, at.x, at.y); };
  // Filled on the worker without a lock, which works because the test reads it after WaitIdle and
  // before it queues anything more.
  std::vector<std::pair<int, ScreenPoint>> shown_at;
  deps.show_at = [&](int percent, ScreenPoint at) { shown_at.emplace_back(percent, at); };
  BrightnessQueue queue(deps);
  BrightnessAction up(+1, queue), down(-1, queue);

  // Lies within the middle monitor, 0 to 2560 across and 0 to 1440 down, and below the 1080 lines
  // of its neighbours.
  desktop.MoveTo(100, 1400);
  ASSERT_TRUE(up.Execute(base::Context::Background(), {{"steps", 10}, {"monitors", "under_pointer"}}).ok());
  queue.WaitIdle();
  EXPECT_EQ(middle.current(), 60u);
  EXPECT_EQ(left.current(), 50u);
  EXPECT_EQ(right.current(), 50u);
  ASSERT_EQ(shown_at.size(), 1u);
  EXPECT_EQ(shown_at[0].first, 60);
  EXPECT_EQ(shown_at[0].second, (ScreenPoint{100, 1400}));
  EXPECT_TRUE(rec.shown().empty());

  // Lies on the right monitor, which spans 2560 to 4480, so that one goes from 50 to 30.
  desktop.MoveTo(3000, 10);
  ASSERT_TRUE(down.Execute(base::Context::Background(), {{"steps", 20}, {"monitors", "under_pointer"}}).ok());
  queue.WaitIdle();
  EXPECT_EQ(right.current(), 30u);
  EXPECT_EQ(middle.current(), 60u);

  // Without a "monitors" parameter the change goes to all three, from the level each one has: 50
  // to 55, 60 to 65 and 30 to 35.
  ASSERT_TRUE(up.Execute(base::Context::Background(), {{"steps", 5}}).ok());
  queue.WaitIdle();
  EXPECT_EQ(left.current(), 55u);
  EXPECT_EQ(middle.current(), 65u);
  EXPECT_EQ(right.current(), 35u);
  // The one whole-screen call comes from the last change; the two before it went to show_at.
  EXPECT_EQ(rec.shown().size(), 1u);
}

// Changes at one point are summed like the others; each point and the whole screen are applied apart.
TEST(BrightnessQueue, ChangesAtAPointAreSummedPerPoint) {
  Recorder rec;
  BrightnessQueueDeps deps = rec.Deps();
  std::mutex mu;
  std::vector<std::pair<int, ScreenPoint>> applied;
  deps.adjust_at = [&](int delta, ScreenPoint at) {
    std::lock_guard<std::mutex> lock(mu);
    applied.emplace_back(delta, at);
    platform::BrightnessResult r;
    r.percent = 50 + delta;
    r.applied = 1;
    return r;
  };
  deps.show_at = [](int, ScreenPoint) {};
  base::OneShot release;
  // Works although the callbacks were made earlier, because they look at the recorder's gate when
  // a change runs.
  rec.HoldChanges(&release);
  BrightnessQueue queue(deps);
  queue.Queue(1, false);  // the worker holds this one while the rest is queued
  // Without this wait the worker might not have taken the first change yet, and it would be summed
  // with the later ones.
  ASSERT_TRUE(rec.entered().WaitFor(5s));
  queue.QueueAt({10, 10}, 5, false);
  queue.Queue(2, false);
  queue.QueueAt({10, 10}, 5, false);
  queue.QueueAt({3000, 10}, -5, false);
  queue.Queue(3, false);
  release.Fire();
  queue.WaitIdle();
  // The held change of 1 went alone; 2 and 3 were then applied together as 5, although changes at
  // a point were queued between them.
  EXPECT_EQ(rec.deltas(), (std::vector<int>{1, 5}));
  std::lock_guard<std::mutex> lock(mu);
  // The two changes of 5 at the same point became 10, while the other point kept its own -5.
  EXPECT_EQ(applied, (std::vector<std::pair<int, ScreenPoint>>{{10, {10, 10}}, {-5, {3000, 10}}}));
}

TEST(BrightnessAction, FirstInTheBuiltinListAndANewActionPerCall) {
  Recorder rec;
  BrightnessQueue queue(rec.Deps());
  // The remaining services stay empty, since this test makes brightness actions and runs none.
  const Registry r(BuiltinKinds({base::Logger::Default(), VolumeDeps{}, &queue, nullptr}));
  const std::vector<std::string> ids = r.IDs();
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[0], "brightness_up");
  EXPECT_EQ(ids[1], "brightness_down");
  auto down = r.New("brightness_down");
  ASSERT_TRUE(down.ok());
  // The first action is still held, so its address cannot be given to the second one.
  EXPECT_NE(r.New("brightness_down")->get(), down->get()) << "a new action per call";
  EXPECT_EQ(r.DisplayName("brightness_up"), "屏幕调亮");
}

TEST(BrightnessAction, StepsBecomeOneQueuedDelta) {
  struct Case {
    int dir;
    config::Params params;
    int delta;
  };
  // A missing, zero or non-numeric step counts as 1, 5.7 is cut to 5, and 250 is limited to 100.
  // The direction then gives the sign. Execute does not refuse the -4 that Validate would: it too
  // becomes one step, here -1.
  const Case cases[] = {
      {+1, {}, 1},           {+1, Steps(0), 1},   {+1, Steps(5), 5},    {+1, Steps(5.7), 5},
      {+1, Steps(250), 100}, {-1, Steps(-4), -1}, {-1, Steps(10), -10}, {-1, Steps("7"), -1},
  };
  for (const Case& c : cases) {
    // A fresh recorder and queue per case, so that the list of deltas holds just that case's
    // change.
    Recorder rec;
    BrightnessQueue queue(rec.Deps());
    BrightnessAction action(c.dir, queue);
    EXPECT_TRUE(action.Execute(base::Context::Background(), c.params).ok());
    queue.WaitIdle();
    EXPECT_EQ(rec.deltas(), std::vector<int>{c.delta}) << config::ParamValue(c.params).dump();
  }
}

TEST(BrightnessQueue, ChangesQueuedWhileTheWorkerRunsAreAppliedInOnePass) {
  Recorder rec;
  base::OneShot gate;
  rec.HoldChanges(&gate);
  BrightnessQueue queue(rec.Deps());
  BrightnessAction up(+1, queue);

  ASSERT_TRUE(up.Execute(base::Context::Background(), Steps(5)).ok());
  ASSERT_TRUE(rec.entered().WaitFor(5s));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(up.Execute(base::Context::Background(), Steps(5)).ok());
  }
  gate.Fire();
  queue.WaitIdle();
  // The first 5 was already being applied; the five queued behind it, 5 each, arrive as one change
  // of 25.
  EXPECT_EQ(rec.deltas(), (std::vector<int>{5, 25}));
  EXPECT_EQ(rec.shown(), (std::vector<Shown>{{55, false}, {75, false}}));
  ASSERT_EQ(rec.toasts().size(), 2u);
  EXPECT_EQ(rec.toasts()[1], (Toast{"屏幕亮度", "亮度: 75%", true}));
  EXPECT_EQ(rec.Records("msg=\"brightness adjusted\" delta=25 percent=75 monitors=1").size(), 1u);
}

TEST(BrightnessQueue, OppositeChangesCancelOutAndShowNothing) {
  Recorder rec;
  base::OneShot gate;
  rec.HoldChanges(&gate);
  BrightnessQueue queue(rec.Deps());
  queue.Queue(+1, true);
  ASSERT_TRUE(rec.entered().WaitFor(5s));
  // These two add up to 0 while the first change is held, so no second adjust follows, and no
  // capsule or toast either.
  queue.Queue(+5, true);
  queue.Queue(-5, true);
  gate.Fire();
  queue.WaitIdle();
  EXPECT_EQ(rec.deltas(), std::vector<int>{1});
  EXPECT_EQ(rec.shown().size(), 1u);
  EXPECT_EQ(rec.toasts().size(), 1u);

  queue.Queue(0, true);  // a zero change starts nothing
  queue.WaitIdle();
  EXPECT_EQ(rec.deltas().size(), 1u);
}

TEST(BrightnessQueue, ToastFollowsBothSwitchesAndAnyAllowingRequest) {
  struct Case {
    bool global;
    bool rule_a;
    bool rule_b;
    bool allowed;
  };
  const Case cases[] = {
      {true, true, true, true},
      {true, false, true, true},  // the capsule's scroll (switch off) coalesced with an allowing rule
      {true, false, false, false},
      {false, true, true, false},  // the global switch wins over the rules
  };
  for (const Case& c : cases) {
    Recorder rec;
    base::OneShot gate;
    rec.HoldChanges(&gate);
    BrightnessQueue queue(rec.Deps());
    BrightnessAction up(+1, queue);
    // Must be set before the first change is queued, since the first toast is checked against it
    // too.
    StoreToastSwitch(c.global);
    const base::Context bg = base::Context::Background();
    ASSERT_TRUE(up.Execute(bg, Steps(1)).ok());  // taken at once; its own switch: on
    ASSERT_TRUE(rec.entered().WaitFor(5s));
    ASSERT_TRUE(up.Execute(WithRuleNotify(bg, c.rule_a), Steps(2)).ok());
    ASSERT_TRUE(up.Execute(WithRuleNotify(bg, c.rule_b), Steps(3)).ok());
    gate.Fire();
    queue.WaitIdle();
    // Set back before the checks below, as a failing ASSERT leaves the test at once and the switch
    // outlives it.
    StoreToastSwitch(true);
    ASSERT_EQ(rec.toasts().size(), 2u);
    // The two later changes share one toast: it is allowed when the global switch is on and at
    // least one of the two rules allows it.
    EXPECT_EQ(rec.toasts()[1].allowed, c.allowed)
        << "global " << c.global << " rules " << c.rule_a << c.rule_b;
    // The first request carries no rule switch, which counts as allowing, so the global switch
    // alone decides.
    EXPECT_EQ(rec.toasts()[0].allowed, c.global);
  }
}

TEST(BrightnessQueue, SoftwareDimmingIsShownAsSuch) {
  Recorder rec;
  rec.Script([](int) {
    platform::BrightnessResult r;
    r.percent = 40;
    r.applied = 1;
    // This flag reaches the user in three ways: the capsule's software mark, the added words in
    // the toast and a separate log message.
    r.gamma = true;
    return r;
  });
  BrightnessQueue queue(rec.Deps());
  queue.Queue(-10, true);
  queue.WaitIdle();
  EXPECT_EQ(rec.shown(), (std::vector<Shown>{{40, true}}));
  EXPECT_EQ(rec.toasts(), (std::vector<Toast>{{"屏幕亮度", "亮度: 40%（软件调光）", true}}));
  EXPECT_EQ(rec.Records("msg=\"brightness adjusted (gamma)\" delta=-10 percent=40").size(), 1u);
}

TEST(BrightnessQueue, FailuresShowNothingAndAreRecordedAtMostEveryFiveSeconds) {
  Recorder rec;
  rec.Script([](int) {
    platform::BrightnessResult r;
    r.error = base::Error("brightness: no DDC/CI-capable monitor; gamma fallback: get desktop dc failed");
    return r;
  });
  BrightnessQueue queue(rec.Deps());
  // Errors at 0 s (recorded), then 1, 2 and 6 s after it: only the last is recorded again.
  for (int t : {0, 1, 2, 6}) {
    // Moves the recorder's clock instead of waiting. The errors at 1 and 2 seconds fall within
    // five seconds of the recorded one; the error at 6 does not.
    rec.SetClock(std::chrono::hours(1) + std::chrono::seconds(t));
    queue.Queue(+5, true);
    queue.WaitIdle();
  }
  const auto records = rec.Records("brightness adjust failed");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("level=WARN msg=\"brightness adjust failed\" delta=5 err=\"brightness: no "
                            "DDC/CI-capable monitor; gamma fallback: get desktop dc failed\""),
            std::string::npos)
      << records[0];
  // A pass that ends in an error shows neither capsule nor toast, so the log is where it can be
  // seen.
  EXPECT_TRUE(rec.shown().empty());
  EXPECT_TRUE(rec.toasts().empty());
}

// Every action whose change went into a pass hears how the pass went, once; actions without a listener
// hear nothing.
TEST(BrightnessQueue, EveryQueuedChangeHearsHowItWent) {
  Recorder rec;
  base::OneShot gate;
  rec.HoldChanges(&gate);
  // Runs after the gate in the recorder's adjust, so the first pass is held before it gets here.
  rec.Script([](int delta) {
    platform::BrightnessResult r;
    r.percent = 50 + delta;
    r.applied = 1;
    // The first pass has delta 1 and succeeds; the second has 2 + 2 + 3 = 7 and fails.
    if (delta > 1) {  // the second pass, which takes all of the later changes, fails
      r.error = base::Error("brightness: no DDC/CI-capable monitor; gamma fallback: gamma ramp unavailable");
    }
    return r;
  });
  BrightnessQueue queue(rec.Deps());
  BrightnessAction up(+1, queue);
  std::mutex mu;
  std::vector<std::string> heard;
  const auto listening = [&](const std::string& who) {
    // `who` is copied because the listener runs after this helper has returned; heard and mu
    // belong to the test and are taken by reference.
    auto slot = std::make_shared<LateResultSlot>([&, who](const base::Status& st) {
      std::lock_guard<std::mutex> lock(mu);
      heard.push_back(who + ": " + (st.ok() ? "ok" : st.error().message()));
    });
    return std::make_pair(WithLateResult(base::Context::Background(), slot), slot);
  };

  auto [first, first_slot] = listening("first");
  ASSERT_TRUE(up.Execute(first, Steps(1)).ok());
  // The slot is taken by the time Execute returns, while the outcome itself comes later from the
  // worker.
  EXPECT_TRUE(first_slot->Taken());
  ASSERT_TRUE(rec.entered().WaitFor(5s));
  auto [second, second_slot] = listening("second");
  auto [third, third_slot] = listening("third");
  ASSERT_TRUE(up.Execute(second, Steps(2)).ok());
  // Adds its 2 to the sum but has no listener, so it leaves no line in heard.
  ASSERT_TRUE(up.Execute(base::Context::Background(), Steps(2)).ok());
  ASSERT_TRUE(up.Execute(third, Steps(3)).ok());
  gate.Fire();
  queue.WaitIdle();
  EXPECT_EQ(rec.deltas(), (std::vector<int>{1, 7}));
  const std::string why = "brightness: no DDC/CI-capable monitor; gamma fallback: gamma ramp unavailable";
  std::lock_guard<std::mutex> lock(mu);
  // Both listeners of the failed pass get the same error, in the order their changes were queued.
  EXPECT_EQ(heard, (std::vector<std::string>{"first: ok", "second: " + why, "third: " + why}));
}

TEST(BrightnessQueue, AFailingWorkerIsRecordedAndTheNextChangeStartsANewOne) {
  std::mutex mu;
  std::vector<std::string> panics;
  // The handler is global and refers to locals of this test, so it is removed below before they go
  // away.
  base::SetPanicHandler([&](std::string_view tag, std::string_view value, std::string_view) {
    std::lock_guard<std::mutex> lock(mu);
    panics.push_back(std::string(tag) + ": " + std::string(value));
  });
  Recorder rec;
  base::OneShot gate;
  rec.HoldChanges(&gate);
  std::atomic<int> calls{0};
  rec.Script([&](int delta) -> platform::BrightnessResult {
    // The first change alone throws; the next one runs normally.
    if (calls++ == 0) {
      throw std::runtime_error("monitor driver fault");
    }
    platform::BrightnessResult r;
    r.percent = delta;
    r.applied = 1;
    return r;
  });
  BrightnessQueue queue(rec.Deps());
  std::vector<std::string> heard;  // written on the worker, read after WaitIdle
  const auto listener = [&](const char* who) {
    return [&heard, who](const base::Status& st) {
      heard.push_back(std::string(who) + ": " + (st.ok() ? "ok" : st.error().message()));
    };
  };
  queue.Queue(+1, false, listener("failing"));
  ASSERT_TRUE(rec.entered().WaitFor(5s));
  queue.Queue(+7, true, listener("pending"));  // pending while the failing pass runs
  gate.Fire();
  // Returns although the change of 7 is still waiting, because the failed worker has ended and no
  // new one has started.
  queue.WaitIdle();
  base::SetPanicHandler(nullptr);
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(panics, std::vector<std::string>{"action.brightness.queue: monitor driver fault"});
  }
  EXPECT_TRUE(rec.shown().empty());
  // The change that was being applied hears of the failure; the pending one hears nothing yet, as
  // it has been neither applied nor dropped.
  EXPECT_EQ(heard, std::vector<std::string>{"failing: brightness change ended unexpectedly"});

  // Starts a new worker, which takes the pending 7 along with this 3 as one change of 10.
  queue.Queue(+3, false);
  queue.WaitIdle();
  EXPECT_EQ(rec.deltas(), (std::vector<int>{1, 10}));
  // The toast is allowed although the last request passed false, because the pending one it was
  // joined with had passed true.
  EXPECT_EQ(rec.toasts(), (std::vector<Toast>{{"屏幕亮度", "亮度: 10%", true}}));
  EXPECT_EQ(heard.back(), "pending: ok");
}

// The whole road over fake monitors: the actions return at once while a slow monitor holds the worker,
// and the burst reaches the monitors as two changes.
TEST(BrightnessQueue, SlowMonitorDelaysOnlyTheWorker) {
  using platform::testing::FakeBrightnessSystem;
  using platform::testing::FakeDisplay;
  using platform::testing::FakeMonitor;
  FakeMonitor slow = FakeMonitor::Answering(40);
  // Has just ten steps over its range, so a level such as 85 percent falls between two of its
  // values.
  FakeMonitor odd(0, 5, 10);
  base::OneShot entered, release;
  // The monitor itself does the holding here, since the recorder's adjust with its gate is
  // replaced below.
  slow.MakeSlow(&entered, &release);
  FakeBrightnessSystem sys;
  sys.displays = {FakeDisplay{{&slow}}, FakeDisplay{{&odd}}};
  platform::BrightnessController controller(sys);

  Recorder rec;
  BrightnessQueueDeps deps = rec.Deps();
  deps.adjust = [&](int delta) { return controller.Adjust(delta); };
  // Declared after the controller, the monitors and the signals, so it is destroyed before the
  // things its worker uses.
  BrightnessQueue queue(deps);
  BrightnessAction up(+1, queue);
  BrightnessAction down(-1, queue);

  ASSERT_TRUE(up.Execute(base::Context::Background(), Steps(10)).ok());
  ASSERT_TRUE(entered.WaitFor(5s));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(up.Execute(base::Context::Background(), Steps(10)).ok());
  }
  ASSERT_TRUE(down.Execute(base::Context::Background(), Steps(5)).ok());
  // The slow monitor is not released until after this check, so calls that waited for it could not
  // have got here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  release.Fire();
  queue.WaitIdle();

  // From 40 the first change gives 50; the burst then adds 3 * 10 - 5 = 25 in a single write.
  EXPECT_EQ(slow.set_values, (std::vector<std::uint32_t>{50, 75}));
  // 50 percent plus 10 is 6 of 10. Adding 25 would make 85 percent, which it cannot hold; it is
  // set to 8, and 80 counts in the average below.
  EXPECT_EQ(odd.set_values, (std::vector<std::uint32_t>{6, 8}));
  // (50 + 60) / 2 and (75 + 80) / 2
  EXPECT_EQ(rec.shown(), (std::vector<Shown>{{55, false}, {77, false}}));
  // Both monitors took their changes directly, so the software ramp was not touched.
  EXPECT_EQ(sys.ramp_writes, 0);
}

}  // namespace
}  // namespace vantrel::action
