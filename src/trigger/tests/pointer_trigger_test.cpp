// The corner and edge-wheel kinds: their parameters, their per-event decisions, and their life with a
// real hook on the simulated desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/task.h"
#include "base/tests/wait.h"
#include "base/timer.h"
#include "platform/headless/sim_desktop.h"
#include "platform/key_state.h"
#include "platform/mouse_hook_hub.h"
#include "rule/match.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"
#include "trigger/pointer_watch.h"

namespace vantrel::trigger {
namespace {

using namespace std::chrono_literals;
using platform::MonitorLayout;
using platform::MouseEvent;
using platform::headless::SimDesktop;

MouseEvent Move(std::int32_t x, std::int32_t y) { return {platform::kMouseMove, x, y, 0, false}; }
MouseEvent Wheel(std::int32_t x, std::int32_t y, int delta) {
  return {platform::kMouseWheel, x, y,
          static_cast<std::int32_t>(static_cast<std::uint32_t>(delta & 0xFFFF) << 16), false};
}

class PointerTriggerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(desktop().InstalledHooks(), 0u);
    EXPECT_EQ(desktop().HookThreads(), 0u);
  }
  SimDesktop& desktop() { return desktop_; }

  base::Result<std::unique_ptr<Trigger>> New(const std::string& kind, const config::Params& params) {
    return kind == kMouseCorner ? CornerTrigger::New(params, displays_)
                                : EdgeWheelTrigger::New(params, displays_);
  }
  std::unique_ptr<PointerTrigger> Make(const std::string& kind, const config::Params& params) {
    auto t = New(kind, params);
    EXPECT_TRUE(t.ok()) << t.error().message();
    return std::unique_ptr<PointerTrigger>(static_cast<PointerTrigger*>(std::move(t).value().release()));
  }

  // The payloads of the events a trigger emitted, "k=v,k=v" each.
  std::vector<std::string> Emitted() {
    std::lock_guard<std::mutex> lock(mu_);
    return emitted_;
  }
  EmitFunc Recorder() {
    return [this](const Event& ev) {
      std::string s = ev.type;
      for (const auto& [k, v] : ev.payload) {
        s.append(" ").append(k).append("=").append(v);
      }
      std::lock_guard<std::mutex> lock(mu_);
      emitted_.push_back(s);
    };
  }
  bool WaitEmitted(std::size_t n) {
    return base::testing::WaitUntil([&] { return Emitted().size() >= n; });
  }
  // Every event handed to a reading task has been handled.
  static bool Settled() {
    return base::testing::WaitUntil([] { return platform::MouseHookHub::Shared().SubscribersIdle(); });
  }

  SimDesktop desktop_;
  platform::DisplayChanges displays_;
  std::mutex mu_;
  std::vector<std::string> emitted_;
};

TEST_F(PointerTriggerTest, FactoriesCheckTheirParameters) {
  struct Case {
    const char* kind;
    config::Params params;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {kMouseCorner, {}, "mouse_corner: missing param \"corner\""},
      {kMouseCorner, {{"corner", 3}}, "mouse_corner: missing param \"corner\""},
      {kMouseCorner, {{"corner", ""}}, "mouse_corner: missing param \"corner\""},
      {kMouseCorner, {{"corner", "Bottom_Left"}}, "mouse_corner: invalid corner \"Bottom_Left\""},
      {kMouseCorner, {{"corner", "bottom_left"}, {"screen", 7}}, ""},
      {kMouseEdgeWheel, {{"edge", "middle"}}, "mouse_edge_wheel: invalid edge \"middle\""},
      {kMouseEdgeWheel, {{"edge", 5}}, ""},
      {kMouseEdgeWheel, {}, ""},
      {kMouseCorner, {{"corner", "top_left"}, {"delay_ms", -1}}, "mouse_corner: delay_ms must be >= 0"},
      {kMouseCorner, {{"corner", "top_left"}, {"delay_ms", 0.0}, {"outer_only", "yes"}}, ""},
      {kMouseCorner, {{"corner", "top_left"}, {"modifiers", "Ctrl+ALT"}}, ""},
      {kMouseCorner,
       {{"corner", "top_left"}, {"modifiers", "ctrl+"}},
       "mouse_corner: modifiers: unknown key \"\" in \"ctrl+\""},
      {kMouseEdgeWheel,
       {{"modifiers", "ctrl+x"}},
       "mouse_edge_wheel: modifiers: unknown key \"x\" in \"ctrl+x\""},
      {kMouseEdgeWheel, {{"modifiers", 3}, {"ignore_when_button_down", true}}, ""},
  };
  for (const Case& c : cases) {
    auto t = New(c.kind, c.params);
    if (*c.error != '\0') {
      ASSERT_FALSE(t.ok()) << c.error;
      EXPECT_EQ(t.error().message(), c.error);
    } else {
      ASSERT_TRUE(t.ok()) << t.error().message();
      EXPECT_EQ((*t)->ID(), c.kind);
    }
  }
}

TEST_F(PointerTriggerTest, ACornerFiresOncePerEntry) {
  auto t = Make(kMouseCorner, {{"corner", "bottom_left"}, {"threshold_px", 40.9}});
  MonitorLayout layout(displays_, false);
  int fired = 0;
  auto step = [&](const MouseEvent& ev) {
    if (auto out = t->Handle(ev, layout)) {
      EXPECT_EQ(out->type, "mouse_corner");
      EXPECT_EQ(out->payload,
                (std::map<std::string, std::string>{{"corner", "bottom_left"}, {"screen", "all"}}));
      ++fired;
    }
  };
  step(Move(10, 1070));
  EXPECT_EQ(fired, 1);
  step(Move(0, 1079));
  step(Move(40, 1040));  // threshold 40.9 is 40
  step(Wheel(10, 1070, 120));
  step({platform::kLeftButtonDown, 10, 1070, 0, false});
  EXPECT_EQ(fired, 1);
  step(Move(41, 1070));  // one pixel out re-arms it
  step(Move(10, 1070));
  EXPECT_EQ(fired, 2);
  // Buttons and the wheel never fire, not even on entry.
  step(Move(500, 500));
  step({platform::kLeftButtonDown, 10, 1070, 0, false});
  step(Wheel(10, 1070, 120));
  EXPECT_EQ(fired, 2);
}

TEST_F(PointerTriggerTest, CornersOfEveryMonitorOrOnlyThePrimary) {
  desktop().SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}});
  struct Case {
    const char* screen;
    std::int32_t x, y;
    bool fires;
  };
  const Case cases[] = {
      {"all", 1925, 1075, true},   // second monitor
      {"all", 1915, 1075, false},  // bottom right of the first: another corner
      {"primary", 1925, 1075, false}, {"primary", 5, 1075, true},
      {"Primary", 1925, 1075, true},  // any other text means every monitor
  };
  for (const Case& c : cases) {
    auto t = Make(kMouseCorner, {{"corner", "bottom_left"}, {"screen", c.screen}});
    // The layout is made the way the reading task makes it.
    MonitorLayout layout(displays_, std::string(c.screen) == "primary");
    const auto out = t->Handle(Move(c.x, c.y), layout);
    EXPECT_EQ(out.has_value(), c.fires) << c.screen << " " << c.x;
    if (out) {
      EXPECT_EQ(out->payload.at("screen"), c.screen);
    }
  }
}

TEST_F(PointerTriggerTest, ANearMissIsLoggedAtDebugAtMostEveryTwoSeconds) {
  base::LevelVar level(base::Level::kDebug);
  auto [logger, sink] = base::NewMemoryLogger(&level);
  auto made = CornerTrigger::New({{"corner", "bottom_left"}}, displays_, logger);
  ASSERT_TRUE(made.ok());
  auto* t = static_cast<PointerTrigger*>(made->get());
  MonitorLayout layout(displays_, false);
  t->Handle(Move(120, 1070), layout);
  t->Handle(Move(121, 1070), layout);
  t->Handle(Move(500, 1070), layout);  // beyond four times the threshold
  const auto lines = sink->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(
                "level=DEBUG msg=\"corner near but not hit\" corner=bottom_left pos=(120,1070) threshold=32"),
            std::string::npos)
      << lines[0];
}

TEST_F(PointerTriggerTest, WheelDeltasBecomeWholeNotches) {
  struct Case {
    std::vector<int> deltas;
    std::vector<int> notches;
    int left;
  };
  const Case cases[] = {
      {{120}, {1}, 0},
      {{-120}, {-1}, 0},
      {{30, 30, 30, 30, 30}, {0, 0, 0, 1, 0}, 30},  // a high-resolution wheel
      {{60, -120}, {0, -1}, 0},                     // the reversal discards the 60
      {{360}, {1}, 240},                            // one notch per message
      {{360, 0, 1}, {1, 0, 1}, 121},
  };
  for (const Case& c : cases) {
    WheelNotcher n;
    std::vector<int> got;
    for (int d : c.deltas) {
      got.push_back(n.Feed(d));
    }
    EXPECT_EQ(got, c.notches);
    EXPECT_EQ(n.acc(), c.left);
  }
}

TEST_F(PointerTriggerTest, AnEdgeEmitsTheDirectionsItsRuleAsksFor) {
  MonitorLayout layout(displays_, false);
  auto directions = [&](const config::Params& params, const std::vector<MouseEvent>& events) {
    auto t = Make(kMouseEdgeWheel, params);
    std::string out;
    for (const MouseEvent& ev : events) {
      if (auto e = t->Handle(ev, layout)) {
        out.append(e->payload.at("edge")).append(":").append(e->payload.at("direction")).append(" ");
      }
    }
    return out;
  };
  const std::vector<MouseEvent> both = {Wheel(500, 10, 120), Wheel(500, 10, -120)};
  EXPECT_EQ(directions({{"edge", "top"}}, both), "top:up top:down ");
  EXPECT_EQ(directions({}, both), "top:up top:down ");  // no edge: the top one
  EXPECT_EQ(directions({{"edge", "top"}, {"direction", "up"}}, both), "top:up ");
  EXPECT_EQ(directions({{"edge", "top"}, {"direction", "down"}}, both), "top:down ");
  EXPECT_EQ(directions({{"edge", "top"}, {"direction", ""}}, both), "top:up top:down ");
  // Outside the zone nothing happens and the gathered part waits; moves and the horizontal wheel are
  // not the wheel.
  EXPECT_EQ(directions({{"edge", "top"}}, {Wheel(500, 10, 60),
                                           Wheel(500, 40, 120),
                                           Wheel(500, 10, 60),
                                           Move(500, 10),
                                           {platform::kMouseHWheel, 500, 10, 120 << 16, false}}),
            "top:up ");
  EXPECT_EQ(directions({{"edge", "bottom"}, {"threshold_px", "40"}},
                       {Wheel(500, 1047, 120), Wheel(500, 1048, 120)}),
            "bottom:up ");  // a text threshold is the default 32
}

TEST_F(PointerTriggerTest, StartAndStopManageOneHookAndItsTask) {
  auto t = Make(kMouseEdgeWheel, {{"edge", "bottom"}});
  const base::Context ctx = base::Context::Background();
  ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  desktop().MoveTo(500, 1075);
  desktop().Wheel(120);
  ASSERT_TRUE(WaitEmitted(1));
  EXPECT_FALSE(desktop().Wheel(-120));  // the window under the pointer still scrolls
  ASSERT_TRUE(WaitEmitted(2));
  EXPECT_EQ(Emitted(), (std::vector<std::string>{"mouse_edge_wheel direction=up edge=bottom",
                                                 "mouse_edge_wheel direction=down edge=bottom"}));

  ASSERT_TRUE(t->Stop().ok());
  ASSERT_TRUE(t->Stop().ok());
  EXPECT_EQ(desktop().InstalledHooks(), 0u);
  EXPECT_EQ(desktop().HookThreads(), 0u);
  desktop().Wheel(120);

  // A reload that stops and starts the same instance leaves exactly one hook.
  ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  desktop().Wheel(120);
  ASSERT_TRUE(WaitEmitted(3));
  ASSERT_TRUE(t->Stop().ok());
  EXPECT_EQ(Emitted().size(), 3u);
}

TEST_F(PointerTriggerTest, AFailedStartLeavesNoHookBehind) {
  auto t = Make(kMouseCorner, {{"corner", "top_left"}});
  desktop().SetHookInstallError(base::Error("SetWindowsHookExW: access denied"));
  base::Status st = t->Start(base::Context::Background(), Recorder());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "SetWindowsHookExW: access denied");
  EXPECT_TRUE(t->Stop().ok());  // it stayed stopped

  // A hook that installs after the second: Start reports the timeout, and the late hook goes away.
  desktop().SetHookInstallError(std::nullopt);
  desktop().SetHookInstallDelay(1300ms);
  st = t->Start(base::Context::Background(), Recorder());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "mouse hook install timeout");
  EXPECT_TRUE(base::testing::WaitUntil([&] { return desktop().HookThreads() == 0; }));
  EXPECT_EQ(desktop().InstalledHooks(), 0u);
  EXPECT_EQ(desktop().HookThreads(), 0u);

  desktop().SetHookInstallDelay(0ms);
  ASSERT_TRUE(t->Start(base::Context::Background(), Recorder()).ok());
  desktop().MoveTo(0, 0);
  ASSERT_TRUE(WaitEmitted(1));
  ASSERT_TRUE(t->Stop().ok());
}

// The hook hands the reading task only what can change a trigger's answer: a corner's crossings, an
// edge's wheel turns inside its zone. The pointer moving about anywhere else wakes nothing.
TEST_F(PointerTriggerTest, TheHookWakesATriggerOnlyForWhatCanChangeItsAnswer) {
  struct Step {
    const char* what;
    std::int32_t x, y;  // a move there, or with `wheel` a turn at the pointer
    int wheel;
    std::uint64_t queued;  // handed to the reading task since the start, after this step
    std::size_t emitted;
  };
  constexpr std::int32_t kSweep = -1;  // x: a hundred moves across the middle of the screen
  const auto run = [&](const char* kind, const config::Params& params, const std::vector<Step>& steps) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      emitted_.clear();
    }
    auto t = Make(kind, params);
    ASSERT_TRUE(t->Start(base::Context::Background(), Recorder()).ok());
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(kind) + ": " + s.what);
      if (s.wheel != 0) {
        desktop().Wheel(s.wheel);
      } else if (s.x == kSweep) {
        for (int i = 0; i < 100; ++i) {
          desktop().MoveTo(400 + i * 10, 500 + i % 3);
        }
      } else {
        desktop().MoveTo(s.x, s.y);
      }
      ASSERT_TRUE(Settled());
      EXPECT_EQ(t->Queued(), s.queued);
      EXPECT_EQ(Emitted().size(), s.emitted);
    }
    ASSERT_TRUE(t->Stop().ok());
  };
  run(kMouseCorner, {{"corner", "bottom_left"}},
      {
          {"the middle", kSweep, 0, 0, 0, 0},
          {"into the corner", 10, 1070, 0, 1, 1},
          {"about in it", 5, 1075, 0, 1, 1},
          {"further in", 0, 1079, 0, 1, 1},
          {"out again", 500, 500, 0, 2, 1},
          {"the middle again", kSweep, 0, 0, 2, 1},
          {"into it again", 20, 1060, 0, 3, 2},
      });
  run(kMouseEdgeWheel, {{"edge", "bottom"}},
      {
          {"a move into the zone", 500, 1075, 0, 0, 0},
          {"a notch in it", 0, 0, 120, 1, 1},
          {"a move out", 500, 500, 0, 1, 1},
          {"a notch outside", 0, 0, 120, 1, 1},
          {"the middle", kSweep, 0, 0, 1, 1},
          {"back in", 900, 1070, 0, 1, 1},
          {"half a notch", 0, 0, 60, 2, 1},
          {"the other half", 0, 0, 60, 3, 2},
      });
  desktop().SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}});
  run(kMouseCorner, {{"corner", "bottom_left"}, {"screen", "primary"}},
      {
          {"the second monitor's corner", 1925, 1075, 0, 0, 0},
          {"the primary one's", 5, 1075, 0, 1, 1},
      });
}

// A restart (a reload that keeps the rule) remembers that the pointer rests in the corner: it fires
// again only after the pointer has left it.
TEST_F(PointerTriggerTest, ARestartedCornerFiresAgainOnlyAfterThePointerLeft) {
  auto t = Make(kMouseCorner, {{"corner", "bottom_left"}});
  const base::Context ctx = base::Context::Background();
  ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  desktop().MoveTo(10, 1070);
  ASSERT_TRUE(WaitEmitted(1));
  ASSERT_TRUE(t->Stop().ok());
  ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  desktop().MoveTo(5, 1075);  // still resting in it
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Emitted().size(), 1u);

  ASSERT_TRUE(t->Stop().ok());
  ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  desktop().MoveTo(500, 500);  // the first move after this start leaves it
  desktop().MoveTo(10, 1070);
  ASSERT_TRUE(WaitEmitted(2));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Emitted().size(), 2u);
  ASSERT_TRUE(t->Stop().ok());
}

// The near-miss record comes through the hook while debug records are written; otherwise that zone is
// nothing to the reading task.
TEST_F(PointerTriggerTest, TheNearMissZoneMattersOnlyToDebugRecords) {
  base::LevelVar level(base::Level::kDebug);
  auto [logger, sink] = base::NewMemoryLogger(&level);
  auto made = CornerTrigger::New({{"corner", "bottom_left"}}, displays_, logger);
  ASSERT_TRUE(made.ok());
  auto* t = static_cast<PointerTrigger*>(made->get());
  ASSERT_TRUE(t->Start(base::Context::Background(), Recorder()).ok());
  desktop().MoveTo(120, 1070);
  desktop().MoveTo(121, 1070);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(t->Queued(), 2u);
  const std::vector<std::string> lines = sink->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("msg=\"corner near but not hit\" corner=bottom_left pos=(120,1070)"),
            std::string::npos)
      << lines[0];

  level.Set(base::Level::kInfo);
  desktop().MoveTo(122, 1070);  // the zone it left, as the gate sees it now
  for (int i = 0; i < 10; ++i) {
    desktop().MoveTo(123 + i % 2, 1070);
  }
  EXPECT_EQ(t->Queued(), 3u);
  ASSERT_TRUE(t->Stop().ok());
}

// The hook decides with the monitors as they are: after a display change its copy is stale until the
// reading task has read them again, and the moves in between are the task's to decide.
TEST_F(PointerTriggerTest, TheHookFollowsADisplayChange) {
  auto t = Make(kMouseCorner, {{"corner", "bottom_left"}});
  ASSERT_TRUE(t->Start(base::Context::Background(), Recorder()).ok());
  desktop().MoveTo(10, 1070);
  ASSERT_TRUE(WaitEmitted(1));
  desktop().MoveTo(500, 500);

  desktop().SetMonitors({{0, 0, 2560, 1440}});  // a larger monitor: its corner is lower
  // Moves are handed over until the task has read the monitors again and the hook has its new copy.
  std::uint64_t queued = t->Queued();
  for (int i = 0; i < 10; ++i) {
    desktop().MoveTo(600 + i, 600);
    ASSERT_TRUE(Settled());
    if (t->Queued() == queued) {
      break;
    }
    queued = t->Queued();
  }
  for (int i = 0; i < 20; ++i) {
    desktop().MoveTo(10 + i % 2, 1070);  // where the corner was
    desktop().MoveTo(600, 600);
  }
  EXPECT_EQ(t->Queued(), queued);
  desktop().MoveTo(10, 1430);  // where it is now
  ASSERT_TRUE(WaitEmitted(2));
  EXPECT_EQ(t->Queued(), queued + 1);
  ASSERT_TRUE(t->Stop().ok());
}

// Without a display listener no copy can be known to be current: every move goes to the reading task,
// which reads the monitors by time.
TEST_F(PointerTriggerTest, UnheardDisplayChangesLeaveEveryMoveToTheReadingTask) {
  desktop().SetDisplayListenerFails(true);
  auto t = Make(kMouseCorner, {{"corner", "bottom_left"}});
  ASSERT_TRUE(t->Start(base::Context::Background(), Recorder()).ok());
  for (int i = 0; i < 10; ++i) {
    desktop().MoveTo(500 + i, 500);
  }
  EXPECT_EQ(t->Queued(), 10u);
  desktop().MoveTo(10, 1070);
  ASSERT_TRUE(WaitEmitted(1));
  ASSERT_TRUE(t->Stop().ok());
}

// The pointer triggers of one kind list share one reading task: each still gets its own events, a stop
// takes only its own trigger off, and a trigger whose Handle fails ends only its own reading.
TEST_F(PointerTriggerTest, TriggersOfOneListShareOneReadingTask) {
  std::mutex panic_mu;
  std::vector<std::string> panics;
  base::SetPanicHandler([&](std::string_view tag, std::string_view value, std::string_view) {
    std::lock_guard<std::mutex> lock(panic_mu);
    panics.push_back(std::string(tag) + ": " + std::string(value));
  });
  struct RestoreHandler {
    ~RestoreHandler() { base::SetPanicHandler(nullptr); }
  } restore;

  class Failing final : public PointerTrigger {
   public:
    explicit Failing(std::shared_ptr<PointerWatch> watch)
        : PointerTrigger("test.failing.loop", platform::kMouseMove, false, false, std::move(watch)) {}
    ~Failing() override { (void)Stop(); }
    std::string ID() const override { return "failing"; }
    std::optional<Event> Handle(const MouseEvent&, MonitorLayout&) override {
      ++calls;
      throw std::runtime_error("broken");
    }
    std::atomic<int> calls{0};

   private:
    bool Matters(const MouseEvent&, std::span<const platform::MonitorRect>, std::uint64_t) noexcept override {
      return true;
    }
  };

  auto watch = std::make_shared<PointerWatch>(displays_);
  auto corner = CornerTrigger::New({{"corner", "top_left"}}, watch);
  auto edge = EdgeWheelTrigger::New({{"edge", "bottom"}}, watch);
  ASSERT_TRUE(corner.ok() && edge.ok());
  Failing failing(watch);
  const base::Context ctx = base::Context::Background();
  for (Trigger* t : {corner->get(), edge->get(), static_cast<Trigger*>(&failing)}) {
    ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  }
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  desktop().MoveTo(0, 0);
  desktop().MoveTo(500, 1075);
  desktop().Wheel(120);
  ASSERT_TRUE(WaitEmitted(2));

  ASSERT_TRUE((*corner)->Stop().ok());
  desktop().MoveTo(500, 500);
  desktop().MoveTo(0, 0);
  desktop().MoveTo(500, 1075);
  desktop().Wheel(-120);
  ASSERT_TRUE(WaitEmitted(3));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Emitted(), (std::vector<std::string>{"mouse_corner corner=top_left screen=all",
                                                 "mouse_edge_wheel direction=up edge=bottom",
                                                 "mouse_edge_wheel direction=down edge=bottom"}));
  EXPECT_EQ(failing.calls.load(), 1);
  {
    std::lock_guard<std::mutex> lock(panic_mu);
    EXPECT_EQ(panics, std::vector<std::string>{"test.failing.loop: broken"});
  }
  ASSERT_TRUE((*edge)->Stop().ok());
  ASSERT_TRUE(failing.Stop().ok());
}

// An event already queued when the runtime's context ends is not emitted: the engine may have finished
// waiting for runs by then.
TEST_F(PointerTriggerTest, NothingIsEmittedOnceTheContextIsCancelled) {
  auto t = Make(kMouseCorner, {{"corner", "top_left"}});
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  base::OneShot entered;
  base::OneShot gate;
  std::atomic<int> calls{0};
  ASSERT_TRUE(t->Start(ctx, [&](const Event&) {
                 if (calls.fetch_add(1) == 0) {
                   entered.Fire();
                   gate.Wait();
                 }
               }).ok());
  desktop().MoveTo(0, 0);
  ASSERT_TRUE(entered.WaitFor(2s));
  desktop().MoveTo(500, 500);
  desktop().MoveTo(1, 1);  // queued behind the slow receiver
  cancel();
  gate.Fire();
  ASSERT_TRUE(t->Stop().ok());
  EXPECT_EQ(calls.load(), 1);
}

// A pointer trigger's gates over its decisions: a delay (moved by a hand-driven timer service), mouse
// buttons held, keys held. Each case is a script of steps; the count is of events that came out.
class PointerGatesTest : public PointerTriggerTest {
 protected:
  struct Step {
    enum Op { kMove, kWait, kDown, kUp, kWheel, kKeys } op;
    std::int32_t a = 0, b = 0;
  };
  static Step At(std::int32_t x, std::int32_t y) { return {Step::kMove, x, y}; }
  static Step Wait(std::int32_t ms) { return {Step::kWait, ms}; }
  // Button messages: left 0x201/0x202, right 0x204/0x205, extra 0x20B/0x20C (`b`: which extra button).
  static Step Down(std::uint32_t msg, std::int32_t which = 0) {
    return {Step::kDown, std::int32_t(msg), which};
  }
  static Step Up(std::uint32_t msg, std::int32_t which = 0) { return {Step::kUp, std::int32_t(msg), which}; }
  static Step Notch(std::int32_t x, std::int32_t y) { return {Step::kWheel, x, y}; }
  // The keys held from now on: bits 1 ctrl, 2 alt, 4 shift, 8 right win.
  static Step Keys(std::int32_t bits) { return {Step::kKeys, bits}; }

  struct Case {
    const char* what;
    config::Params params;
    std::vector<Step> steps;
    int fired;
  };

  void SetKeys(std::int32_t bits) {
    desktop().SetKeyHeld(platform::kVkCtrl, (bits & 1) != 0);
    desktop().SetKeyHeld(platform::kVkAlt, (bits & 2) != 0);
    desktop().SetKeyHeld(platform::kVkShift, (bits & 4) != 0);
    desktop().SetKeyHeld(platform::kVkRWin, (bits & 8) != 0);
  }

  // Runs each case through Handle and the timer's later look, as the reading task would.
  void Run(const char* kind, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      auto t = NewWithTimers(kind, c.params);
      MonitorLayout layout(displays_, false);
      int fired = 0;
      const auto count = [&](const std::optional<Event>& out) { fired += out.has_value() ? 1 : 0; };
      std::int32_t x = 0, y = 0;
      SetKeys(0);
      for (const Step& s : c.steps) {
        switch (s.op) {
          case Step::kMove:
            x = s.a;
            y = s.b;
            count(t->Handle(Move(x, y), layout));
            break;
          case Step::kWait:
            now_ += std::chrono::milliseconds(s.a);
            timers_->RunDue();
            count(t->TakeDue());
            break;
          case Step::kDown:
          case Step::kUp:
            count(t->Handle({static_cast<std::uint32_t>(s.a), x, y, s.b << 16, false}, layout));
            break;
          case Step::kWheel:
            count(t->Handle(Wheel(s.a, s.b, 120), layout));
            break;
          case Step::kKeys:
            SetKeys(s.a);
            break;
        }
      }
      EXPECT_EQ(fired, c.fired) << c.what;
    }
    SetKeys(0);
  }

  std::unique_ptr<PointerTrigger> NewWithTimers(const std::string& kind, const config::Params& params) {
    auto made =
        kind == kMouseCorner ? CornerTrigger::New(params, watch_) : EdgeWheelTrigger::New(params, watch_);
    EXPECT_TRUE(made.ok()) << made.error().message();
    return std::unique_ptr<PointerTrigger>(static_cast<PointerTrigger*>(std::move(made).value().release()));
  }

  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  std::shared_ptr<base::TimerService> timers_ = base::TimerService::Manual([this] { return now_; });
  std::shared_ptr<PointerWatch> watch_ = std::make_shared<PointerWatch>(displays_, *timers_);
};

TEST_F(PointerGatesTest, ACornerWithADelayFiresOnlyAfterTheRest) {
  const config::Params slow = {{"corner", "top_left"}, {"delay_ms", 600.0}};
  Run(kMouseCorner,
      {
          {"brushed past for 150 ms", slow, {At(5, 5), Wait(150), At(500, 500), Wait(1000)}, 0},
          {"rests 1.5 s", slow, {At(5, 5), Wait(599), At(6, 6), Wait(1), Wait(900)}, 1},
          {"moves inside do not restart the time", slow, {At(5, 5), Wait(300), At(20, 20), Wait(300)}, 1},
          {"leaving restarts it", slow, {At(5, 5), Wait(400), At(40, 40), At(5, 5), Wait(400), Wait(200)}, 1},
          {"one firing per rest", slow, {At(5, 5), Wait(600), At(500, 500), At(5, 5), Wait(600)}, 2},
          {"delay 0 fires on entry", {{"corner", "top_left"}, {"delay_ms", 0}}, {At(5, 5)}, 1},
      });
}

TEST_F(PointerGatesTest, NoCornerWhileAMouseButtonIsHeld) {
  constexpr std::uint32_t kL = platform::kLeftButtonDown;
  const config::Params gated = {{"corner", "top_left"}, {"ignore_when_button_down", true}};
  Run(kMouseCorner,
      {
          {"plain move", gated, {At(500, 500), At(5, 5)}, 1},
          {"dragged in", gated, {At(500, 500), Down(kL), At(5, 5)}, 0},
          {"released inside: spent until it leaves",
           gated,
           {At(500, 500), Down(kL), At(5, 5), Up(kL + 1), At(6, 6)},
           0},
          {"leaves and comes back",
           gated,
           {At(500, 500), Down(kL), At(5, 5), Up(kL + 1), At(500, 500), At(5, 5)},
           1},
          {"right button", gated, {Down(0x0204), At(5, 5), At(500, 500), Up(0x0205), At(5, 5)}, 1},
          {"second extra button, not the first one's up",
           gated,
           {Down(0x020B, 2), Up(0x020C, 1), At(5, 5)},
           0},
          {"held at the end of a delay",
           {{"corner", "top_left"}, {"ignore_when_button_down", true}, {"delay_ms", 200}},
           {At(5, 5), Down(kL), Wait(200)},
           0},
          {"without the gate a drag fires as before", {{"corner", "top_left"}}, {Down(kL), At(5, 5)}, 1},
      });
  // Wheel notches at an edge are not counted while a button is held; after the release they are.
  Run(kMouseEdgeWheel, {
                           {"notch while held",
                            {{"edge", "top"}, {"ignore_when_button_down", true}},
                            {Down(kL), Notch(500, 5)},
                            0},
                           {"after the release",
                            {{"edge", "top"}, {"ignore_when_button_down", true}},
                            {Down(kL), Notch(500, 5), Up(kL + 1), Notch(500, 5)},
                            1},
                       });
}

TEST_F(PointerGatesTest, ModifierKeysHeldAtTheMomentOfFiring) {
  const auto corner = [](const char* mods) {
    return config::Params{{"corner", "top_left"}, {"modifiers", mods}};
  };
  Run(kMouseCorner, {
                        {"ctrl, none held", corner("ctrl"), {At(5, 5)}, 0},
                        {"ctrl held", corner("ctrl"), {Keys(1), At(5, 5)}, 1},
                        {"others may be held too", corner("ctrl"), {Keys(1 | 4), At(5, 5)}, 1},
                        {"ctrl+alt, only ctrl", corner("ctrl+alt"), {Keys(1), At(5, 5)}, 0},
                        {"shift+win, the right win key", corner("shift+win"), {Keys(4 | 8), At(5, 5)}, 1},
                        {"empty wants none", corner(""), {At(5, 5)}, 1},
                        {"pressed after the entry: spent", corner("ctrl"), {At(5, 5), Keys(1), At(6, 6)}, 0},
                        {"held when the delay ends",
                         {{"corner", "top_left"}, {"modifiers", "ctrl"}, {"delay_ms", 300}},
                         {At(5, 5), Keys(1), Wait(300)},
                         1},
                    });
  Run(kMouseEdgeWheel,
      {
          {"notch without ctrl", {{"edge", "top"}, {"modifiers", "ctrl"}}, {Notch(500, 5)}, 0},
          {"notch with ctrl", {{"edge", "top"}, {"modifiers", "ctrl"}}, {Keys(1), Notch(500, 5)}, 1},
      });
}

TEST_F(PointerGatesTest, OuterCornersOnly) {
  // Two monitors side by side, the right one taller; the screen-level cases are in the platform tests.
  desktop().SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}});
  const auto outer = [](const char* corner, const char* screen) {
    return config::Params{{"corner", corner}, {"screen", screen}, {"outer_only", true}};
  };
  Run(kMouseCorner,
      {
          {"where the two meet", outer("top_right", "all"), {At(1915, 5)}, 0},
          {"the right end", outer("top_right", "all"), {At(4475, 5)}, 1},
          {"below the shorter one", outer("bottom_left", "all"), {At(1925, 1435)}, 1},
          {"primary: its own outer corner", outer("top_left", "primary"), {At(5, 5)}, 1},
          {"primary: continued by the other", outer("bottom_right", "primary"), {At(1915, 1075)}, 0},
          {"primary: not the other's corner", outer("top_right", "primary"), {At(4475, 5)}, 0},
          {"without the gate the seam fires", {{"corner", "top_right"}}, {At(1915, 5)}, 1},
      });
}

TEST_F(PointerGatesTest, EachRuleOfACornerHearsOnlyItsOwnTrigger) {
  // One corner doing two things: a plain rule and a rule with ctrl, one trigger each (their keys
  // differ). With ctrl held both triggers fire, and each event matches its own rule only.
  const config::Rule plain{.id = "plain", .trigger = {kMouseCorner, {{"corner", "top_left"}}}};
  const config::Rule ctrl{.id = "ctrl",
                          .trigger = {kMouseCorner, {{"corner", "top_left"}, {"modifiers", "ctrl"}}}};
  auto a = NewWithTimers(kMouseCorner, plain.trigger.params);
  auto b = NewWithTimers(kMouseCorner, ctrl.trigger.params);
  MonitorLayout layout(displays_, false);
  desktop().SetKeyHeld(platform::kVkCtrl, true);
  const auto from_a = a->Handle(Move(5, 5), layout);
  const auto from_b = b->Handle(Move(5, 5), layout);
  desktop().SetKeyHeld(platform::kVkCtrl, false);
  ASSERT_TRUE(from_a && from_b);
  EXPECT_TRUE(rule::Matches(plain, *from_a));
  EXPECT_FALSE(rule::Matches(ctrl, *from_a));
  EXPECT_FALSE(rule::Matches(plain, *from_b));
  EXPECT_TRUE(rule::Matches(ctrl, *from_b));
}

// The whole path: the hook hands the buttons over only to a trigger that asked, and the delay's timer
// wakes the reading task.
TEST_F(PointerGatesTest, ButtonsAndTheDelayThroughTheReadingTask) {
  auto plain = NewWithTimers(kMouseCorner, {{"corner", "bottom_right"}});
  auto gated = NewWithTimers(kMouseCorner, {{"corner", "top_left"}, {"ignore_when_button_down", true}});
  auto slow = NewWithTimers(kMouseCorner, {{"corner", "top_right"}, {"delay_ms", 600}});
  const base::Context ctx = base::Context::Background();
  for (PointerTrigger* t : {plain.get(), gated.get(), slow.get()}) {
    ASSERT_TRUE(t->Start(ctx, Recorder()).ok());
  }
  desktop().MoveTo(500, 500);
  ASSERT_TRUE(Settled());
  const std::uint64_t plain_queued = plain->Queued();
  desktop().Send(platform::kLeftButtonDown);
  desktop().MoveTo(5, 5);  // dragged into the gated corner
  desktop().Send(platform::kLeftButtonUp);
  desktop().MoveTo(500, 500);
  desktop().MoveTo(1915, 5);  // brushes the slow corner
  ASSERT_TRUE(Settled());
  now_ += std::chrono::milliseconds(150);
  timers_->RunDue();
  desktop().MoveTo(500, 500);
  desktop().MoveTo(5, 5);  // a plain move into the gated corner
  ASSERT_TRUE(WaitEmitted(1));
  desktop().MoveTo(1915, 5);  // rests in the slow corner
  ASSERT_TRUE(Settled());
  now_ += std::chrono::milliseconds(1500);
  timers_->RunDue();
  ASSERT_TRUE(WaitEmitted(2));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Emitted(), (std::vector<std::string>{"mouse_corner corner=top_left screen=all",
                                                 "mouse_corner corner=top_right screen=all"}));
  EXPECT_EQ(plain->Queued(), plain_queued);  // the buttons never reached the plain corner's queue
  for (PointerTrigger* t : {plain.get(), gated.get(), slow.get()}) {
    ASSERT_TRUE(t->Stop().ok());
  }
}

}  // namespace
}  // namespace vantrel::trigger
