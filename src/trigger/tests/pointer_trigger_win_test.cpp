// The pointer triggers with the default rules under Windows (and Wine): the real low-level hooks, fed by
// SendInput, reach a rule engine that chooses the default rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "action/action.h"
#include "base/log.h"
#include "config/config.h"
#include "platform/mouse_hook_hub.h"
#include "platform/screen.h"
#include "platform/tests/send_input.h"
#include "rule/engine.h"
#include "rule/snapshot.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::trigger {
namespace {

using namespace std::chrono_literals;

// Accepts any parameters and does nothing, so the default rules can fire without acting on the
// machine.
class NoteAction : public action::Action {
 public:
  explicit NoteAction(std::string type) : type_(std::move(type)) {}
  base::Status Execute(const base::Context&, const config::Params&) override { return {}; }
  base::Status Validate(const config::Params&) const override { return {}; }

 private:
  std::string type_;
};

using platform::test_input::SendMove;
using platform::test_input::SendWheel;

TEST(PointerTriggerWinTest, TheDefaultGesturesChooseTheirRules) {
  base::LevelVar level(base::Level::kDebug);
  auto [logger, sink] = base::NewMemoryLogger(&level);
  platform::DisplayChanges displays;
  const Registry kinds(BuiltinKinds({logger, &displays}));
  rule::EngineOptions options;
  // One factory serves both the engine and the snapshot, so neither makes a real action.
  options.new_action = [](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
    return std::shared_ptr<action::Action>(std::make_shared<NoteAction>(type));
  };
  rule::Engine engine(logger, options);
  auto snap =
      rule::BuildSnapshot(std::make_shared<config::Config>(config::Default()), kinds, options.new_action);
  engine.SetSnapshot(snap);

  std::mutex mu;
  std::vector<std::string> events;
  std::vector<std::unique_ptr<Trigger>> triggers;
  std::set<std::string> keys;
  for (const config::Rule* r : snap->rules) {
    // One trigger per distinct key: a second rule with the same type and parameters would
    // otherwise get its own trigger, and one gesture would be reported twice. The enabled test
    // comes first, so a disabled rule does not claim a key.
    if (!r->enabled || !keys.insert(rule::TriggerKey(r->trigger.type, r->trigger.params)).second) {
      continue;
    }
    auto t = kinds.New(r->trigger.type, r->trigger.params);
    ASSERT_TRUE(t.ok()) << t.error().message();
    ASSERT_TRUE((*t)->Start(base::Context::Background(),
                            [&](const Event& ev) {
                              {
                                // Runs on the triggers' thread while the test thread reads
                                // `events`. The lock covers only the list and is released before
                                // the engine is called.
                                std::lock_guard<std::mutex> lock(mu);
                                events.push_back(ev.type + (ev.payload.count("direction")
                                                                ? " " + ev.payload.at("direction")
                                                                : ""));
                              }
                              engine.HandleEvent(ev);
                            })
                    .ok());
    triggers.push_back(std::move(*t));
  }
  ASSERT_EQ(triggers.size(), 5u);

  // Polls for up to 300 x 10 ms = 3 s, then waits another 100 ms so that surplus events show up as
  // well. A timeout is not an error here: the caller's comparison fails and prints what did
  // arrive.
  auto wait_events = [&](std::size_t n) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (events.size() >= n) {
          break;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms);
    engine.Wait();
    std::lock_guard<std::mutex> lock(mu);
    return events;
  };

  const platform::MonitorRect primary = platform::PrimaryMonitorRect();
  // Starts away from the edges, so that the next move enters the corner. The move to (3, bottom -
  // 3) stays inside it and must not add a second event.
  ASSERT_TRUE(SendMove(primary.right / 2, primary.bottom / 2));
  ASSERT_TRUE(SendMove(5, primary.bottom - 5));  // the bottom-left corner
  ASSERT_TRUE(SendMove(3, primary.bottom - 3));
  EXPECT_EQ(wait_events(1), std::vector<std::string>{"mouse_corner"});

  ASSERT_TRUE(SendMove(primary.right / 2, 3));  // the top edge
  // 120 is one wheel notch, and a positive value turns it away from the user, hence "up".
  ASSERT_TRUE(SendWheel(120));
  EXPECT_EQ(wait_events(2), (std::vector<std::string>{"mouse_corner", "mouse_edge_wheel up"}));

  // The five triggers share one system hook; it goes, with its thread, when the last one stops.
  const std::shared_ptr<platform::MouseHookCore> shared = platform::MouseHookHub::Shared().HookCore();
  // Held here so that the hook can still be asked whether it finished after the hub has dropped
  // it.
  ASSERT_NE(shared, nullptr);
  for (auto& t : triggers) {
    EXPECT_TRUE(t->Stop().ok());
  }
  EXPECT_TRUE(shared->Finished());
  EXPECT_EQ(platform::MouseHookHub::Shared().HookCore(), nullptr);
  engine.Wait();
  std::string fired;
  for (const std::string& line : sink->Lines()) {
    if (line.find("msg=\"rule fired\"") != std::string::npos) {
      // Keeps the line from "rule=" on, so that rule and event can be searched for as adjoining
      // text.
      fired += line.substr(line.find("rule="));
    }
  }
  EXPECT_NE(fired.find("rule=desktop-left-bottom event=mouse_corner"), std::string::npos) << fired;
  EXPECT_NE(fired.find("rule=volume-top-wheel-up event=mouse_edge_wheel"), std::string::npos) << fired;
}

}  // namespace
}  // namespace vantrel::trigger
