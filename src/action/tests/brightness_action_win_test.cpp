// A wheel notch's brightness action under Wine, where neither DDC/CI nor the gamma ramp works: the
// action returns at once, the worker's failure is recorded once per five seconds, and nothing is shown.
// Run only under Wine: on a real machine it would change the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "action/brightness.h"

namespace vantrel::action {
namespace {

using namespace std::chrono_literals;

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string SystemText(DWORD code) { return base::Error::FromWin32("", "", code).message(); }

TEST(BrightnessActionWin, FailsToTheRecordAndCarriesOn) {
  if (!UnderWine()) {
    GTEST_SKIP() << "would change the real screen";
  }
  base::LevelVar level(base::Level::kDebug);
  auto [logger, sink] = base::NewMemoryLogger(&level);
  // The system's brightness as the program has it; nothing is shown.
  const std::unique_ptr<platform::BrightnessSystem> system = platform::NewSystemBrightness();
  platform::BrightnessController controller(*system);
  BrightnessQueueDeps deps;
  deps.adjust = [&controller](int delta) { return controller.Adjust(delta); };
  deps.show = [](int, bool) {};
  deps.toast = [](const std::string&, const std::string&, bool) {};
  deps.now = &std::chrono::steady_clock::now;
  deps.log = logger;
  BrightnessQueue queue(deps);
  BrightnessAction up(+1, queue);
  const config::Params params{{"steps", 5}};

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(up.Execute(base::Context::Background(), params).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << "the action never waits for a monitor";
  queue.WaitIdle();
  // A second notch within five seconds fails silently.
  ASSERT_TRUE(up.Execute(base::Context::Background(), params).ok());
  queue.WaitIdle();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  const std::vector<std::string> lines = sink->Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string record =
      " level=WARN msg=\"brightness adjust failed\" delta=5 err=\"brightness: no DDC/CI "
      "monitor: " +
      SystemText(ERROR_CALL_NOT_IMPLEMENTED) +
      "; gamma fallback: get device gamma ramp: " + SystemText(ERROR_INVALID_WINDOW_HANDLE) + "\"\n";
  ASSERT_GE(lines[0].size(), record.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - record.size()), record) << lines[0];
  std::printf("%s", lines[0].c_str());
}

}  // namespace
}  // namespace vantrel::action
