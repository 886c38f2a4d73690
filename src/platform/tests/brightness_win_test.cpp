// The brightness system over the real displays. Run only under Wine, where dxva2's calls fail with
// ERROR_CALL_NOT_IMPLEMENTED and, under Xvfb, the gamma ramp with ERROR_INVALID_WINDOW_HANDLE: on a real
// machine these calls would change the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/brightness.h"

namespace vantrel::platform {
namespace {

// Wine's ntdll exports wine_get_version and the real one does not, so the lookup tells them apart.
// ntdll is mapped into every process, so a handle lookup is enough and nothing has to be loaded or
// freed.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The wording for a code depends on the system's language, so the expected texts are made at run
// time instead of being written out.
std::string SystemText(DWORD code) { return base::Error::FromWin32("", "", code).message(); }

TEST(BrightnessWin, EveryPathFailsAndReportsTheSystemsErrors) {
  if (!UnderWine()) {
    GTEST_SKIP() << "would change the real screen";
  }
  const std::unique_ptr<BrightnessSystem> system = NewSystemBrightness();
  BrightnessSystem& sys = *system;
  const auto displays = sys.Displays();
  ASSERT_TRUE(displays.ok()) << displays.error().message();
  ASSERT_FALSE(displays->empty());
  for (BrightnessSystem::DisplayId d : *displays) {
    const BrightnessSystem::Opened opened = sys.OpenMonitors(d);
    EXPECT_EQ(opened.monitors, nullptr);
    ASSERT_TRUE(opened.count_error.has_value());
    EXPECT_EQ(opened.count_error->message(), SystemText(ERROR_CALL_NOT_IMPLEMENTED));
  }
  const auto ramp = sys.ReadGammaRamp();
  ASSERT_FALSE(ramp.ok());
  EXPECT_EQ(ramp.error().message(), "get device gamma ramp: " + SystemText(ERROR_INVALID_WINDOW_HANDLE));

  // The failed monitor count is an error of the pass itself, so it comes first and the gamma
  // failure follows it.
  const std::string expected =
      "brightness: no DDC/CI monitor: " + SystemText(ERROR_CALL_NOT_IMPLEMENTED) +
      "; gamma fallback: get device gamma ramp: " + SystemText(ERROR_INVALID_WINDOW_HANDLE);
  const auto start = std::chrono::steady_clock::now();
  BrightnessController controller(sys);
  // The braced list makes the three calls from left to right on one controller, so a failure must
  // leave nothing behind that changes the next report.
  for (const BrightnessResult& r : {controller.Adjust(+5), controller.Set(40), controller.Adjust(-5)}) {
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message(), expected);
    EXPECT_EQ(r.applied, 0);
    EXPECT_EQ(r.percent, 0);
    EXPECT_FALSE(r.gamma);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vantrel::platform
