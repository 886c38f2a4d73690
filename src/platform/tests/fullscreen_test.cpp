// The fullscreen decision over plain rectangles, and the watcher over the simulated desktop.
#include "platform/fullscreen.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/tests/wait.h"
#include "platform/headless/sim_desktop.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using headless::SimDesktop;

const MonitorRect kMonitor{0, 0, 1920, 1080};

TEST(FullscreenTest, CoverageOfTheMonitor) {
  struct Case {
    MonitorRect w;
    double ratio;
    bool want;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 0.95, true},     {{0, 0, 1800, 1000}, 0.95, false},     // 86.8 %
      {{10, 5, 1910, 1075}, 0.95, true},                                           // 98.0 %
      {{-50, -50, 2000, 1200}, 0.95, true},                                        // larger than the monitor
      {{0, 0, 1800, 1000}, 0, false},                                              // ratio <= 0 means 0.95
      {{0, 0, 1800, 1000}, 0.8, true},      {{1920, 0, 3840, 1080}, 0.95, false},  // beside it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFullscreenRect(c.w, kMonitor, c.ratio), c.want) << c.w.left << "," << c.w.right;
  }
  EXPECT_FALSE(IsFullscreenRect({0, 0, 10, 10}, {0, 0, 0, 0}, 0.95));
}

TEST(FullscreenTest, TheForegroundTest) {
  const std::vector<MonitorRect> two = {kMonitor, {1920, 0, 3840, 1080}};
  auto window = [](std::string cls, MonitorRect r, bool zoomed = false) {
    return std::optional<ForegroundWindowInfo>(ForegroundWindowInfo{std::move(cls), zoomed, r});
  };
  EXPECT_TRUE(ForegroundFullscreen(window("GameWindow", kMonitor), two));
  EXPECT_FALSE(ForegroundFullscreen(std::nullopt, two));
  EXPECT_FALSE(ForegroundFullscreen(window("GameWindow", kMonitor, /*zoomed=*/true), two));
  for (const char* shell : {"#32769", "Progman", "WorkerW", "SysListView32", "SHELLDLL_DefView",
                            "XamlExplorerHostIslandWindow"}) {
    EXPECT_FALSE(ForegroundFullscreen(window(shell, kMonitor), two)) << shell;
  }
  EXPECT_TRUE(ForegroundFullscreen(window("progman", kMonitor), two));  // exact comparison
  EXPECT_FALSE(ForegroundFullscreen(window("GameWindow", kMonitor), {}));
  ForegroundWindowInfo no_rect{"GameWindow", false, std::nullopt};
  EXPECT_FALSE(ForegroundFullscreen(no_rect, two));
  // Spanning both, mostly on the second: judged against the second alone (coverage 100 % there).
  EXPECT_TRUE(ForegroundFullscreen(window("GameWindow", {1800, 0, 3840, 1080}), two));
  // Mostly on the second but covering only half of it.
  EXPECT_FALSE(ForegroundFullscreen(window("GameWindow", {1800, 0, 2900, 1080}), two));
}

TEST(FullscreenTest, TheProbeAsksTheSystemAtMostOncePerMaxAge) {
  SimDesktop desktop;
  std::chrono::steady_clock::time_point now{};
  int asked = 0;
  FullscreenProbe probe(
      300ms,
      [&] {
        ++asked;
        return ForegroundFullscreenNow();
      },
      [&] { return now; });
  desktop.SetForeground(ForegroundWindowInfo{"GameWindow", false, kMonitor});
  EXPECT_TRUE(probe.IsFullscreen());
  desktop.SetForeground(ForegroundWindowInfo{"Progman", false, kMonitor});
  now += 299ms;
  EXPECT_TRUE(probe.IsFullscreen());  // the answer of a moment ago
  EXPECT_EQ(asked, 1);
  now += 1ms;
  EXPECT_FALSE(probe.IsFullscreen());
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace vantrel::platform
