// The corner and edge-wheel kinds: their parameters, their per-event decisions, and their life with a
// real hook on the simulated desktop.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/tests/wait.h"
#include "platform/headless/sim_desktop.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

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

}  // namespace
}  // namespace vantrel::trigger
