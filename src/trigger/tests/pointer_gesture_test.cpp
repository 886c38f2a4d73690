// Whole gestures with the default rules: the simulated desktop feeds the real pointer triggers, started
// one per trigger key as the runtime starts them, and a rule engine picks the rules.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "action/action.h"
#include "base/log.h"
#include "base/tests/wait.h"
#include "base/text.h"
#include "config/config.h"
#include "platform/fullscreen.h"
#include "platform/headless/sim_desktop.h"
#include "platform/mouse_hook_hub.h"
#include "rule/engine.h"
#include "rule/snapshot.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::trigger {
namespace {

using namespace std::chrono_literals;
using platform::headless::SimDesktop;

// An action that notes its type; the rules' real actions are not what is tested here.
class NoteAction : public action::Action {
 public:
  NoteAction(std::string type, std::mutex* mu, std::vector<std::string>* runs)
      : type_(std::move(type)), mu_(mu), runs_(runs) {}
  base::Status Execute(const base::Context&, const config::Params&) override {
    std::lock_guard<std::mutex> lock(*mu_);
    runs_->push_back(type_);
    return {};
  }
  base::Status Validate(const config::Params&) const override { return {}; }

 private:
  std::string type_;
  std::mutex* mu_;
  std::vector<std::string>* runs_;
};

class PointerGestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two monitors side by side; the second one is where the gestures happen.
    desktop_.SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}});

    rule::NewActionFunc maker =
        [this](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
      return std::shared_ptr<action::Action>(std::make_shared<NoteAction>(type, &mu_, &runs_));
    };
    rule::EngineOptions options;
    options.new_action = maker;
    engine_ = std::make_unique<rule::Engine>(base::Logger::Default(), options);
    engine_->SetFullscreenProvider([this] { return fullscreen_.IsFullscreen(); });
    auto cfg = std::make_shared<config::Config>(config::Default());
    auto snap = rule::BuildSnapshot(cfg, kinds_, maker);
    ASSERT_EQ(snap->bad_count, 0);
    engine_->SetSnapshot(snap);

    // One trigger per distinct key of the enabled rules, started with the engine as its receiver.
    std::set<std::string> keys;
    for (const config::Rule* r : snap->rules) {
      if (!r->enabled || !keys.insert(rule::TriggerKey(r->trigger.type, r->trigger.params)).second) {
        continue;
      }
      auto t = kinds_.New(r->trigger.type, r->trigger.params);
      ASSERT_TRUE(t.ok()) << t.error().message();
      ASSERT_TRUE((*t)->Start(ctx_,
                              [this](const Event& ev) {
                                {
                                  std::lock_guard<std::mutex> lock(mu_);
                                  std::string s = ev.type;
                                  for (const auto& [k, v] : ev.payload) {
                                    s.append(" ").append(k).append("=").append(v);
                                  }
                                  events_.push_back(s);
                                }
                                engine_->HandleEvent(ev);
                              })
                      .ok());
      triggers_.push_back(std::move(*t));
    }
  }

  void TearDown() override {
    for (auto& t : triggers_) {
      EXPECT_TRUE(t->Stop().ok());
    }
    engine_->Wait();
    EXPECT_EQ(desktop_.InstalledHooks(), 0u);
    EXPECT_EQ(desktop_.HookThreads(), 0u);
  }

  // Waits until `n` events were emitted and every trigger has handled every pointer event it was given
  // (so that a second emission would show), then for the runs they started.
  void Settle(std::size_t n) {
    EXPECT_TRUE(base::testing::WaitUntil([&] { return Events().size() >= n; }));
    EXPECT_TRUE(base::testing::WaitUntil([] { return platform::MouseHookHub::Shared().SubscribersIdle(); }));
    engine_->Wait();
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  std::vector<std::string> Runs() {
    std::lock_guard<std::mutex> lock(mu_);
    return runs_;
  }

  SimDesktop desktop_;  // first made, last gone: the triggers' hooks run on it
  base::Context ctx_ = base::Context::Background();
  platform::FullscreenProbe fullscreen_{0ms};
  platform::DisplayChanges displays_;
  const Registry kinds_{BuiltinKinds({base::Logger::Default(), &displays_})};
  std::unique_ptr<rule::Engine> engine_;
  std::vector<std::unique_ptr<Trigger>> triggers_;
  std::mutex mu_;
  std::vector<std::string> events_;
  std::vector<std::string> runs_;
};

TEST_F(PointerGestureTest, TheDefaultRulesRunFivePointerTriggersOverOneHook) {
  EXPECT_EQ(triggers_.size(), 5u);
  EXPECT_EQ(desktop_.InstalledHooks(), 1u);
  EXPECT_EQ(desktop_.HookThreads(), 1u);
}

TEST_F(PointerGestureTest, ParkingInTheBottomLeftCornerOfTheSecondMonitorFiresOnce) {
  SimDesktop& d = desktop_;
  d.MoveTo(2500, 600);
  d.MoveTo(1930, 1070);
  d.MoveTo(1925, 1075);  // resting in the corner
  d.MoveTo(1921, 1079);
  Settle(1);
  EXPECT_EQ(Events(), std::vector<std::string>{"mouse_corner corner=bottom_left screen=all"});
  EXPECT_EQ(Runs(), std::vector<std::string>{"switch_virtual_desktop"});
}

// Monitors docked and rearranged while the triggers run: the corners are where the monitors are now,
// from the next pointer move on. The second rearrangement moves a monitor along the edge of a taller
// one, which leaves the virtual screen's bounds, the monitor count and the primary size as they were.
TEST_F(PointerGestureTest, MonitorsRearrangedWhileRunningMoveTheCorners) {
  SimDesktop& d = desktop_;
  d.SetMonitors({{0, 0, 2560, 1440}, {2560, 0, 4480, 1080}});
  d.MoveTo(3000, 500);
  d.MoveTo(2565, 1075);  // the second monitor's bottom left corner
  Settle(1);

  d.SetMonitors({{0, 0, 2560, 1440}, {2560, 360, 4480, 1440}});
  d.MoveTo(3000, 700);
  d.MoveTo(2565, 1435);  // where the corner is now
  Settle(2);
  d.MoveTo(3000, 700);
  d.MoveTo(2565, 1075);  // where it was: now the middle of the left edge
  d.MoveTo(3000, 700);
  d.MoveTo(2565, 1435);
  Settle(3);  // one reader handles the moves in order: a fire at the old place would come before this one
  EXPECT_EQ(Events(), std::vector<std::string>(3, "mouse_corner corner=bottom_left screen=all"));
}

TEST_F(PointerGestureTest, OneNotchAtTheBottomEdgeIsOneEventAndOneRun) {
  SimDesktop& d = desktop_;
  d.MoveTo(2500, 1075);
  EXPECT_FALSE(d.Wheel(120));  // not swallowed
  Settle(1);
  EXPECT_EQ(Events(), std::vector<std::string>{"mouse_edge_wheel direction=up edge=bottom"});
  EXPECT_EQ(Runs(), std::vector<std::string>{"brightness_up"});

  d.MoveTo(2500, 3);
  d.Wheel(-120);
  Settle(2);
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(Runs(), (std::vector<std::string>{"brightness_up", "volume_down"}));
}

TEST_F(PointerGestureTest, AFullscreenProgramInFrontPassesTheRuleOver) {
  SimDesktop& d = desktop_;
  d.SetForeground(
      platform::ForegroundWindowInfo{"GameWindow", false, platform::MonitorRect{1920, 0, 3840, 1080}});
  d.MoveTo(2500, 1075);
  d.Wheel(120);
  Settle(1);
  EXPECT_EQ(Events(), std::vector<std::string>{"mouse_edge_wheel direction=up edge=bottom"});
  EXPECT_TRUE(Runs().empty());

  d.SetForeground(std::nullopt);
  d.Wheel(120);
  Settle(2);
  EXPECT_EQ(Runs(), std::vector<std::string>{"brightness_up"});
}

}  // namespace
}  // namespace vantrel::trigger
