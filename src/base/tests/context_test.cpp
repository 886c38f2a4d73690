#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/sync.h"
#include "base/tests/wait.h"
#include "base/timer.h"

namespace vantrel::base {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReachesChildrenNotParents) {
  auto [parent, cancel_parent] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  auto [other, cancel_other] = Context::WithCancel(parent);
  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(other.Done());
  cancel_parent();
  EXPECT_TRUE(other.Done());
  ASSERT_TRUE(other.Err().has_value());
  EXPECT_EQ(other.Err()->message(), "context canceled");
  EXPECT_TRUE(other.Err()->Is(kCanceled));
  auto [late, cancel_late] = Context::WithCancel(parent);
  EXPECT_TRUE(late.Done());  // born under a cancelled parent
  cancel_other();
  cancel_other();  // idempotent
  EXPECT_FALSE(Context::Background().Done());
}

TEST(ContextTest, DeadlineExpiresAndWakesWaiters) {
  auto [live, cancel_live] = Context::WithTimeout(Context::Background(), std::chrono::hours(1));
  EXPECT_FALSE(live.Done());
  EXPECT_FALSE(live.WaitFor(1ms));
  EXPECT_FALSE(live.Err().has_value());

  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 30ms);
  EXPECT_TRUE(ctx.WaitFor(5s));
  ASSERT_TRUE(ctx.Err().has_value());
  EXPECT_EQ(ctx.Err()->message(), "context deadline exceeded");
  EXPECT_TRUE(ctx.Err()->Is(kDeadlineExceeded));
  cancel();  // the first cause stays
  EXPECT_TRUE(ctx.Err()->Is(kDeadlineExceeded));

  auto [outer, c1] = Context::WithTimeout(Context::Background(), 20ms);
  auto [inner, c2] = Context::WithTimeout(outer, 10s);
  EXPECT_LE(*inner.deadline(), *outer.deadline());
  EXPECT_TRUE(inner.WaitFor(5s));
  EXPECT_TRUE(inner.Err()->Is(kDeadlineExceeded));
}

TEST(ContextTest, ValuesAreInheritedAndShadowed) {
  static const int kKeyA = 0;
  static const int kKeyB = 0;
  const Context a = Context::WithValue(Context::Background(), &kKeyA, true);
  auto [child, cancel] = Context::WithCancel(a);
  const Context b = Context::WithValue(child, &kKeyB, std::string("x"));
  const Context shadow = Context::WithValue(b, &kKeyA, false);
  EXPECT_TRUE(*b.ValueAs<bool>(&kKeyA));
  EXPECT_EQ(*b.ValueAs<std::string>(&kKeyB), "x");
  EXPECT_FALSE(*shadow.ValueAs<bool>(&kKeyA));
  EXPECT_EQ(a.ValueAs<std::string>(&kKeyB), nullptr);
  cancel();
  EXPECT_TRUE(shadow.Done());  // value nodes share their parent's cancellation
}

TEST(ContextTest, OnDoneRunsOnceAndCanBeRemoved) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::atomic<int> calls{0};
  ctx.OnDone([&] { calls++; });
  const auto id = ctx.OnDone([&] { calls += 100; });
  ctx.RemoveOnDone(id);
  std::thread t([&, c = cancel] { c(); });
  t.join();
  cancel();
  EXPECT_EQ(calls.load(), 1);
  ctx.OnDone([&] { calls++; });  // already done: runs at once
  EXPECT_EQ(calls.load(), 2);
}

// The shared service's own thread runs the timers; one reset after it ran runs again. (When each runs,
// and that it runs only once, the tests of the manual service show with a clock they move.)
TEST(TimerTest, SharedServiceRunsTimersOnItsThread) {
  OneShot first, second;
  std::atomic<int> fired{0};
  Timer t = TimerService::Shared().After(20ms, [&] { (++fired == 1 ? first : second).Fire(); });
  Timer stopped = TimerService::Shared().After(std::chrono::hours(1), [&] { fired += 100; });
  EXPECT_TRUE(stopped.Stop());
  EXPECT_FALSE(stopped.Stop());
  ASSERT_TRUE(first.WaitFor(testing::kWaitLimit));
  EXPECT_FALSE(t.Stop());  // already ran
  EXPECT_FALSE(t.Reset(10ms));
  ASSERT_TRUE(second.WaitFor(testing::kWaitLimit));
  EXPECT_EQ(fired.load(), 2);
}

}  // namespace
}  // namespace vantrel::base
