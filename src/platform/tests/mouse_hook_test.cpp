// MouseHook over the simulated desktop: the hook thread's life, the queue, the filter and the failure
// paths of installation.
#include "platform/mouse_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/tests/wait.h"
#include "platform/crash_guard.h"
#include "platform/headless/sim_desktop.h"
#include "platform/tests/test_dir.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using headless::SimDesktop;

class MouseHookTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every test leaves the desktop as it found it: no hook and no hook thread.
    EXPECT_EQ(desktop().InstalledHooks(), 0u);
    EXPECT_EQ(desktop().HookThreads(), 0u);
  }
  SimDesktop& desktop() { return desktop_; }

 private:
  SimDesktop desktop_;
};

TEST_F(MouseHookTest, StartsOnceStopsOnceAndIsSingleUse) {
  MouseHook hook(16);
  EXPECT_TRUE(hook.Stop().ok());  // before Start: nothing to do
  ASSERT_TRUE(hook.Start().ok());
  ASSERT_TRUE(hook.Start().ok());
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  EXPECT_EQ(desktop().HookThreads(), 1u);

  ASSERT_TRUE(hook.Stop().ok());
  EXPECT_TRUE(hook.core()->Finished());
  EXPECT_EQ(desktop().HookThreads(), 0u);
  EXPECT_TRUE(hook.Stop().ok());

  // A stopped hook stays stopped.
  EXPECT_TRUE(hook.Start().ok());
  EXPECT_EQ(desktop().InstalledHooks(), 0u);
  desktop().MoveTo(5, 5);
  EXPECT_FALSE(hook.TryNext());
}

TEST_F(MouseHookTest, EventsArriveInOrderAndStillReachTheWindows) {
  MouseHook hook(16);
  ASSERT_TRUE(hook.Start().ok());
  const std::uint64_t passed = desktop().EventsPassedOn();
  EXPECT_FALSE(desktop().MoveTo(100, 1070));
  EXPECT_FALSE(desktop().Wheel(-120));
  EXPECT_FALSE(desktop().Wheel(30));
  EXPECT_EQ(desktop().EventsPassedOn(), passed + 3);

  const base::Context ctx = base::Context::Background();
  const auto move = hook.Next(ctx);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->message, kMouseMove);
  EXPECT_EQ(move->x, 100);
  EXPECT_EQ(move->y, 1070);
  const auto down = hook.Next(ctx);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->message, kMouseWheel);
  EXPECT_EQ(WheelDelta(*down), -120);
  EXPECT_EQ(down->x, 100);
  EXPECT_EQ(WheelDelta(*hook.Next(ctx)), 30);
  EXPECT_FALSE(hook.TryNext());
  EXPECT_EQ(hook.CallbackCalls(), 3u);
  EXPECT_EQ(hook.Dropped(), 0u);
}

TEST_F(MouseHookTest, NextWakesForALaterEventAndForCancellation) {
  MouseHook hook(16);
  ASSERT_TRUE(hook.Start().ok());
  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // Each comes while the reader waits.
  const auto reader_waits = [&] { return base::testing::WaitUntil([&] { return hook.core()->Idle(); }); };
  std::thread injector([&] {
    EXPECT_TRUE(reader_waits());
    desktop().MoveTo(7, 8);
  });
  const auto ev = hook.Next(ctx);
  injector.join();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->x, 7);

  std::thread canceller([&, cancel = cancel] {
    EXPECT_TRUE(reader_waits());
    cancel();
  });
  EXPECT_FALSE(hook.Next(ctx));
  canceller.join();
}

TEST_F(MouseHookTest, AFullQueueDropsAndCountsButThePointerMovesOn) {
  MouseHook hook(4);
  ASSERT_TRUE(hook.Start().ok());
  const std::uint64_t passed = desktop().EventsPassedOn();
  for (int i = 0; i < 10; ++i) {
    desktop().MoveTo(i, i);
  }
  EXPECT_EQ(desktop().EventsPassedOn(), passed + 10);
  EXPECT_EQ(hook.Dropped(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(hook.TryNext()->x, i);
  }
  EXPECT_FALSE(hook.TryNext());
  desktop().MoveTo(50, 50);  // room again
  EXPECT_EQ(hook.TryNext()->x, 50);
}

TEST_F(MouseHookTest, AnOwnerOfOneMessageGetsOnlyThatMessage) {
  MouseHook hook(16, kMouseWheel);
  ASSERT_TRUE(hook.Start().ok());
  desktop().MoveTo(3, 4);
  desktop().Wheel(120);
  desktop().Send(kLeftButtonDown);
  const auto ev = hook.TryNext();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->message, kMouseWheel);
  EXPECT_FALSE(hook.TryNext());
  EXPECT_EQ(hook.CallbackCalls(), 3u);
  EXPECT_EQ(hook.Dropped(), 0u);
}

TEST_F(MouseHookTest, SharedHooksHaveOneSystemHookBetweenThem) {
  auto a = std::make_unique<MouseHook>(16, 0, HookSharing::kShared);
  MouseHook b(16, kMouseWheel, HookSharing::kShared);
  ASSERT_TRUE(a->Start().ok());
  ASSERT_TRUE(b.Start().ok());
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  EXPECT_EQ(desktop().HookThreads(), 1u);

  desktop().MoveTo(1, 2);
  EXPECT_FALSE(desktop().Wheel(120));
  EXPECT_EQ(a->TryNext()->message, kMouseMove);
  EXPECT_EQ(a->TryNext()->message, kMouseWheel);
  EXPECT_EQ(b.TryNext()->message, kMouseWheel);  // each keeps its own queue and choice of messages
  EXPECT_FALSE(b.TryNext());
  EXPECT_EQ(b.CallbackCalls(), 2u);

  a.reset();  // the owner drops it without Stop: the destructor unsubscribes it
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  desktop().Wheel(-120);
  EXPECT_EQ(WheelDelta(*b.TryNext()), -120);
  ASSERT_TRUE(b.Stop().ok());
  EXPECT_TRUE(b.core()->Finished());
  // TearDown checks that the shared hook and its thread are gone with the last one.

  desktop().SetHookInstallError(base::Error("SetWindowsHookExW: access denied"));
  MouseHook c(16, 0, HookSharing::kShared);
  const base::Status st = c.Start();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "SetWindowsHookExW: access denied");
  EXPECT_TRUE(c.Stop().ok());
}

// The capsule's hook swallows over the capsule; it shares the system hook with the triggers' hooks,
// which must then never see what it swallowed, while the filter of a hook that may not swallow only
// records its answer.
TEST_F(MouseHookTest, ASwallowingSubscriberIsAskedFirstAndWhatItSwallowsGoesNoFurther) {
  MouseHook trigger(16, 0, HookSharing::kShared);  // subscribed first, asked after the capsule's
  trigger.SetFilter([](const MouseEvent&) { return true; });
  ASSERT_TRUE(trigger.Start().ok());
  MouseHook capsule(16, 0, HookSharing::kSharedFirst);
  capsule.SetFilter([](const MouseEvent& ev) { return ev.message == kMouseWheel && ev.x < 100; });
  ASSERT_TRUE(capsule.Start().ok());
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  EXPECT_EQ(InstalledMouseHooks(), 1u);

  const std::uint64_t passed = desktop().EventsPassedOn();
  EXPECT_FALSE(desktop().MoveTo(50, 50));
  EXPECT_TRUE(desktop().Wheel(120));  // over the capsule
  EXPECT_FALSE(desktop().MoveTo(500, 50));
  EXPECT_FALSE(desktop().Wheel(-120));
  EXPECT_EQ(desktop().EventsPassedOn(), passed + 3);

  std::vector<std::string> seen;
  for (MouseHook* h : {&capsule, &trigger}) {
    std::string s;
    while (const std::optional<MouseEvent> ev = h->TryNext()) {
      s += (ev->message == kMouseWheel ? "wheel@" : "move@") + std::to_string(ev->x) +
           (ev->blocked ? "! " : " ");
    }
    seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"move@50 wheel@50! move@500 wheel@500 ",
                                            "move@50! move@500! wheel@500! "}));
  ASSERT_TRUE(capsule.Stop().ok());
  ASSERT_TRUE(trigger.Stop().ok());
  EXPECT_EQ(InstalledMouseHooks(), 0u);
}

// A gate keeps what its reader would not act on out of the queue, so such events wake nothing.
TEST_F(MouseHookTest, AGateQueuesOnlyWhatItsReaderWants) {
  struct EvenColumns final : MouseGate {
    bool Wants(const MouseEvent& ev) noexcept override { return ev.x % 2 == 0; }
  } gate;
  MouseHook hook(16, kMouseMove, HookSharing::kShared, &gate);
  ASSERT_TRUE(hook.Start().ok());
  for (int x = 0; x < 10; ++x) {
    desktop().MoveTo(x, 0);
  }
  desktop().Wheel(120);  // not the owner's message
  std::string xs;
  while (const std::optional<MouseEvent> ev = hook.TryNext()) {
    xs += std::to_string(ev->x);
  }
  EXPECT_EQ(xs, "02468");
  EXPECT_EQ(hook.Queued(), 5u);
  EXPECT_EQ(hook.CallbackCalls(), 11u);
}

// Every pointer trigger of the configuration shares the one hook, however many there are.
TEST_F(MouseHookTest, SharedHooksHaveNoLimit) {
  std::vector<std::unique_ptr<MouseHook>> hooks;
  for (int i = 0; i < 40; ++i) {
    hooks.push_back(std::make_unique<MouseHook>(4, kMouseWheel, HookSharing::kShared));
    ASSERT_TRUE(hooks.back()->Start().ok()) << "hook " << i;
  }
  EXPECT_EQ(desktop().InstalledHooks(), 1u);
  desktop().Wheel(120);
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    const std::optional<MouseEvent> ev = hooks[i]->TryNext();
    ASSERT_TRUE(ev) << "hook " << i;
    EXPECT_EQ(WheelDelta(*ev), 120);
  }
  // Leaving from the middle keeps the others, in order.
  hooks.erase(hooks.begin() + 5, hooks.begin() + 33);
  desktop().Wheel(-120);
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    const std::optional<MouseEvent> ev = hooks[i]->TryNext();
    ASSERT_TRUE(ev) << "hook " << i;
    EXPECT_EQ(WheelDelta(*ev), -120);
  }
  hooks.clear();
}

// Subscribers come and go while another thread injects events: no event reaches a hook after its Stop
// has returned, and none reaches freed memory (the sanitizer builds watch that).
TEST_F(MouseHookTest, SharedHooksComeAndGoWhileEventsFlow) {
  MouseHook steady(256, kMouseMove, HookSharing::kShared);
  ASSERT_TRUE(steady.Start().ok());
  std::atomic<bool> stop{false};
  std::atomic<int> injected{0};
  std::thread injector([&] {
    for (std::int32_t i = 0; !stop.load(); ++i) {
      desktop().MoveTo(i % 1000, 1);
      injected.fetch_add(1);
    }
  });
  for (int round = 0; round < 200; ++round) {
    std::vector<std::unique_ptr<MouseHook>> hooks;
    for (int i = 0; i < 1 + round % 5; ++i) {
      hooks.push_back(std::make_unique<MouseHook>(8, kMouseMove, HookSharing::kShared));
      ASSERT_TRUE(hooks.back()->Start().ok());
    }
    for (auto& h : hooks) {
      ASSERT_TRUE(h->Stop().ok());
      const std::uint64_t calls = h->CallbackCalls();
      while (h->TryNext()) {
      }
      EXPECT_EQ(h->CallbackCalls(), calls) << "an event after Stop returned";
    }
  }
  // Wait for a few events more, so that the injector has run alongside all of the above.
  const int seen = injected.load();
  while (injected.load() < seen + 10) {
    std::this_thread::yield();
  }
  stop = true;
  injector.join();
  EXPECT_GT(steady.CallbackCalls(), 0u);
  ASSERT_TRUE(steady.Stop().ok());
}

TEST_F(MouseHookTest, AFilterSwallowsClicksOverItsRegionOnly) {
  MouseHook hook(16);
  hook.SetFilter([](const MouseEvent& ev) { return ev.message == kLeftButtonDown && ev.x < 100; });
  ASSERT_TRUE(hook.Start().ok());
  MouseHook later(16);  // installed after it, so asked first; sees every event
  ASSERT_TRUE(later.Start().ok());

  desktop().MoveTo(50, 50);
  const std::uint64_t passed = desktop().EventsPassedOn();
  EXPECT_TRUE(desktop().Send(kLeftButtonDown));
  EXPECT_FALSE(desktop().Send(kLeftButtonUp));
  EXPECT_EQ(desktop().EventsPassedOn(), passed + 1);

  hook.TryNext();  // the move
  const auto swallowed = hook.TryNext();
  ASSERT_TRUE(swallowed);
  EXPECT_TRUE(swallowed->blocked);
  EXPECT_FALSE(hook.TryNext()->blocked);

  hook.SetFilter(nullptr);
  EXPECT_FALSE(desktop().Send(kLeftButtonDown));
  EXPECT_EQ(later.CallbackCalls(), 4u);
}

// A filter that throws never swallows the event nor stops the hook, and its failures reach the crash log
// from the reading side, at most one record a second.
TEST_F(MouseHookTest, AFailingFilterPassesEventsOnAndIsRecordedOncePerSecond) {
  const std::string dir = test_support::FreshTestDir();
  const std::string log = base::JoinPath(dir, "crash.log");
  InstallCrashGuard(log);

  MouseHook hook(64);
  hook.SetFilter([](const MouseEvent& ev) -> bool {
    if (ev.x < 0) {
      throw std::runtime_error("filter broke");
    }
    return ev.message == kLeftButtonDown;
  });
  ASSERT_TRUE(hook.Start().ok());
  const std::uint64_t passed = desktop().EventsPassedOn();
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(desktop().MoveTo(-1 - i, 0));
  }
  EXPECT_EQ(desktop().EventsPassedOn(), passed + 5);
  EXPECT_EQ(hook.FilterFailures(), 5u);
  EXPECT_EQ(test_support::ReadAll(log), "");  // nothing written on the hook's side

  const auto t0 = std::chrono::steady_clock::now();
  hook.core()->ReportFilterFailures(t0);
  hook.core()->ReportFilterFailures(t0 + 10ms);
  desktop().MoveTo(-9, 0);
  hook.core()->ReportFilterFailures(t0 + 500ms);  // within the second: kept for later
  std::string text = test_support::ReadAll(log);
  EXPECT_NE(text.find("core-panic mouse-hook-callback value=filter: filter broke (failures=5)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("failures=1"), std::string::npos);

  hook.core()->ReportFilterFailures(t0 + 1100ms);
  text = test_support::ReadAll(log);
  EXPECT_NE(text.find("(failures=1)"), std::string::npos) << text;

  // The hook still works and still filters.
  desktop().MoveTo(10, 10);
  EXPECT_TRUE(desktop().Send(kLeftButtonDown));
}

TEST_F(MouseHookTest, AFailedInstallationEndsTheThread) {
  desktop().SetHookInstallError(base::Error("SetWindowsHookExW: access denied"));
  MouseHook hook(16);
  const base::Status st = hook.Start();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "SetWindowsHookExW: access denied");
  EXPECT_EQ(hook.InstallErr()->message(), "SetWindowsHookExW: access denied");
  EXPECT_TRUE(hook.Stop().ok());
  EXPECT_TRUE(hook.core()->Finished());
}

// A hook thread that installs only after Start gave up must not leave its hook behind for the life of
// the process.
TEST_F(MouseHookTest, AnInstallationThatMissesTheDeadlineIsRemovedWhenItLands) {
  desktop().SetHookInstallDelay(150ms);
  auto hook = std::make_unique<MouseHook>(16);
  const base::Status st = hook->Start(20ms);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().Is(kHookInstallTimeout));
  EXPECT_EQ(st.error().message(), "mouse hook install timeout");
  const std::shared_ptr<MouseHookCore> core = hook->core();
  hook.reset();  // the owner drops it at once, as the triggers do
  EXPECT_TRUE(base::testing::WaitUntil([&] { return core->Finished(); }));
  EXPECT_EQ(desktop().InstalledHooks(), 0u);
}

}  // namespace
}  // namespace vantrel::platform
