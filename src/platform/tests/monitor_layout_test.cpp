// The monitor rectangles of the pointer triggers over the simulated desktop: read again when a display
// change is heard, and by time when it cannot be.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/sim_desktop.h"
#include "platform/screen.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using headless::SimDesktop;

constexpr MonitorRect kMonitor{0, 0, 1920, 1080};

// The layout reads the monitors again when the system says they changed, and only then.
TEST(MonitorLayoutTest, FollowsEveryDisplayChangeItHears) {
  SimDesktop desktop;
  DisplayChanges changes;
  MonitorLayout all(changes, false);
  MonitorLayout primary(changes, true);
  ASSERT_TRUE(all.heard());
  EXPECT_EQ(all.Current(), (std::vector<MonitorRect>{kMonitor}));
  desktop.SetMonitors({{-1920, 0, 0, 1080}, kMonitor}, /*primary=*/1);  // a monitor docked on the left
  EXPECT_EQ(all.Current().size(), 2u);
  EXPECT_EQ(primary.Current(), (std::vector<MonitorRect>{kMonitor}));

  // A monitor moved along the edge of a taller one: the virtual screen's bounds, the monitor count and
  // the primary size all stay as they were, and the corners of the moved monitor move.
  const std::vector<MonitorRect> before = {{0, 0, 2560, 1440}, {2560, 0, 4480, 1080}};
  const std::vector<MonitorRect> after = {{0, 0, 2560, 1440}, {2560, 360, 4480, 1440}};
  desktop.SetMonitors(before);
  EXPECT_EQ(all.Current(), before);
  desktop.SetMonitors(after);
  EXPECT_EQ(all.Current(), after);

  // Between changes a look asks the system nothing, however often the pointer moves.
  const std::uint64_t enumerations = desktop.Enumerations();
  for (int i = 0; i < 1000; ++i) {
    all.Current();
  }
  EXPECT_EQ(desktop.Enumerations(), enumerations);

  desktop.SetMonitors({});  // enumeration fails: the primary screen stands in
  EXPECT_EQ(all.Current(), (std::vector<MonitorRect>{MonitorRect{0, 0, 0, 0}}));
}

TEST(MonitorLayoutTest, TheListenerRunsWhileALayoutLives) {
  SimDesktop desktop;
  DisplayChanges changes;
  EXPECT_FALSE(desktop.DisplayListenerRuns());
  {
    MonitorLayout one(changes, false);
    {
      MonitorLayout two(changes, true);
      EXPECT_TRUE(desktop.DisplayListenerRuns());
    }
    EXPECT_TRUE(desktop.DisplayListenerRuns());
  }
  EXPECT_FALSE(desktop.DisplayListenerRuns());

  // A listener on the owner's thread stays until the hub goes.
  {
    DisplayChanges owned;
    ASSERT_TRUE(owned.ListenHere().ok());
    { MonitorLayout layout(owned, false); }
    EXPECT_TRUE(desktop.DisplayListenerRuns());
  }
  EXPECT_FALSE(desktop.DisplayListenerRuns());
}

// Without a listener the monitors are read again by time, at most every kUnheardReadEvery.
TEST(MonitorLayoutTest, UnheardChangesShowAfterTheReadInterval) {
  SimDesktop desktop;
  DisplayChanges changes;
  desktop.SetDisplayListenerFails(true);
  MonitorLayout layout(changes, false);
  EXPECT_FALSE(layout.heard());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(layout.Current(t0).size(), 1u);
  desktop.SetMonitors({kMonitor, {1920, 0, 3840, 1080}});
  EXPECT_EQ(layout.Current(t0 + MonitorLayout::kUnheardReadEvery - 1ms).size(), 1u);
  EXPECT_EQ(layout.Current(t0 + MonitorLayout::kUnheardReadEvery).size(), 2u);
}

}  // namespace
}  // namespace vantrel::platform
