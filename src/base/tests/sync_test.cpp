#include "base/sync.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/task.h"
#include "base/tests/wait.h"

namespace vantrel::base {
namespace {

using namespace std::chrono_literals;

TEST(BoundedQueueTest, DropsWhenFullAndWakesOnCancel) {
  BoundedQueue<int> q(2);
  EXPECT_TRUE(q.TryPush(1));
  EXPECT_TRUE(q.TryPush(2));
  EXPECT_FALSE(q.TryPush(3));
  EXPECT_EQ(*q.Pop(Context::Background()), 1);
  EXPECT_EQ(*q.TryPop(), 2);
  EXPECT_FALSE(q.TryPop().has_value());

  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::optional<int> got = 42;
  std::thread consumer([&, c = ctx] { got = q.Pop(c); });
  EXPECT_TRUE(testing::WaitUntil([&] { return q.waiting() == 1; }));  // cancel wakes a waiting Pop
  cancel();
  consumer.join();
  EXPECT_FALSE(got.has_value());

  std::thread reader([&] { got = q.Pop(Context::Background()); });
  q.TryPush(9);
  reader.join();
  EXPECT_EQ(got, 9);
  q.Close();
  EXPECT_FALSE(q.Pop(Context::Background()).has_value());
  EXPECT_FALSE(q.TryPush(1));
}

TEST(OneShotTest, FiresOnce) {
  OneShot s;
  EXPECT_FALSE(s.WaitFor(1ms));
  std::thread t([&] { s.Fire(); });
  s.Wait();
  t.join();
  EXPECT_TRUE(s.Fired());
  EXPECT_TRUE(s.WaitFor(0ms));
}

TEST(TaskGuardTest, ThrowingBodyIsReportedAndContained) {
  std::string seen_tag, seen_value;
  SetPanicHandler([&](std::string_view tag, std::string_view value, std::string_view) {
    seen_tag = tag;
    seen_value = value;
  });
  EXPECT_FALSE(RunGuarded("osd redraw", [] { throw std::runtime_error("boom"); }));
  EXPECT_EQ(seen_tag, "osd redraw");
  EXPECT_EQ(seen_value, "boom");
  EXPECT_TRUE(RunGuarded("fine", [] {}));
  OneShot done;
  {
    GuardedThread t("worker", [&] {
      done.Fire();
      throw 7;
    });
  }
  EXPECT_TRUE(done.Fired());
  EXPECT_EQ(seen_tag, "worker");
  SetPanicHandler(nullptr);
}

}  // namespace
}  // namespace vantrel::base
