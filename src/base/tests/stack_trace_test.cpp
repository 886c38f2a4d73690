#include "base/stack_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/task.h"

namespace vantrel::base {
namespace {

// Recursion that neither the inliner nor a tail call can flatten.
#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
    int Deep(int depth) {
  if (depth == 0) {
    throw std::runtime_error("deep");
  }
  volatile int keep = Deep(depth - 1);
  return keep + 1;
}

std::string StackOfThrowAt(int depth) {
  std::string stack;
  SetPanicHandler([&](std::string_view, std::string_view, std::string_view s) { stack = s; });
  EXPECT_FALSE(RunGuarded("deep", [depth] { Deep(depth); }));
  SetPanicHandler(nullptr);
  return stack;
}

// Traces once stopped at 62 frames, a tenth of what a record holds.
TEST(StackTraceTest, DeepStacksFillTheRecordAndAreCutAtItsLimit) {
  const std::string medium = StackOfThrowAt(300);
  EXPECT_GT(std::count(medium.begin(), medium.end(), '\n'), 300) << medium.substr(0, 2000);
  EXPECT_LT(medium.size(), kPanicStackBytes);

  const std::string deep = StackOfThrowAt(3000);
  EXPECT_EQ(deep.size(), kPanicStackBytes);
  EXPECT_EQ(CaptureStack(100).size(), 100u);
}

TEST(StackTraceTest, OneLadderNamesEveryKindOfThrownValue) {
  auto text = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return CurrentExceptionText();
    }
  };
  EXPECT_EQ(text(std::runtime_error("boom")), "boom");
  EXPECT_EQ(text(std::string("text")), "text");
  EXPECT_EQ(text("c text"), "c text");
  EXPECT_EQ(text(static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(text(42), "exception of type int");
}

}  // namespace
}  // namespace vantrel::base
