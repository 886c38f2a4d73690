#include "base/timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::base {
namespace {

using namespace std::chrono_literals;

// Time that moves only when the test moves it: nothing runs early, Stop and Reset hold, and a
// callback may start a timer that is already due.
TEST(ManualTimerService, RunsDueCallbacksInOrderOnlyWhenAsked) {
  std::chrono::steady_clock::time_point now{};
  auto svc = TimerService::Manual([&] { return now; });
  std::vector<int> ran;
  Timer a = svc->After(200ms, [&] { ran.push_back(2); });
  svc->After(100ms, [&] {
    ran.push_back(1);
    svc->After(0ms, [&] { ran.push_back(3); });
  });
  Timer c = svc->After(150ms, [&] { ran.push_back(99); });
  EXPECT_TRUE(c.Stop());
  svc->RunDue();
  EXPECT_TRUE(ran.empty());
  now += 199ms;
  svc->RunDue();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_TRUE(a.Reset(50ms));  // from 199 ms: due at 249 ms
  now += 20ms;
  svc->RunDue();
  EXPECT_EQ(ran.size(), 2u);
  now += 30ms;
  svc->RunDue();
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
  // A timer that ran is not pending: Stop says so, Reset says so and schedules it once more.
  EXPECT_FALSE(a.Stop());
  EXPECT_FALSE(a.Reset(10ms));
  now += 10ms;
  svc->RunDue();
  now += std::chrono::hours(2);
  svc->RunDue();
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 2, 2}));
}

}  // namespace
}  // namespace vantrel::base
