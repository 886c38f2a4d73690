// The display listener under Wine: a hidden top-level window, on a thread of its own or on the owner's,
// that hears the system's broadcasts, and the monitor rectangles that follow them.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/tests/wait.h"
#include "platform/display_changes.h"
#include "platform/screen.h"

namespace vantrel::platform {
namespace {

constexpr wchar_t kListenerClass[] = L"VantrelDisplayListener";

// Sends `m` to every top-level window and returns once they have all answered.
void Broadcast(UINT m, WPARAM w, LPARAM l) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(HWND_BROADCAST, m, w, l, SMTO_ABORTIFHUNG, 5000, &ignored);
}

TEST(DisplayChangesWinTest, TheListenerHearsDisplayAndWorkAreaChangesWhileALayoutLives) {
  DisplayChanges hub;
  {
    MonitorLayout layout(hub, false);
    ASSERT_TRUE(layout.heard());
    EXPECT_NE(FindWindowW(kListenerClass, nullptr), nullptr);

    const std::uint64_t before = hub.Count();
    const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    Broadcast(WM_DISPLAYCHANGE, 32, size);
    EXPECT_EQ(hub.Count(), before + 1);
    Broadcast(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    EXPECT_EQ(hub.Count(), before + 2);
    // Other settings are none of the layout's business.
    Broadcast(WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
    EXPECT_EQ(hub.Count(), before + 2);
  }
  // The last layout gone, the listener's window and thread are gone too.
  EXPECT_EQ(FindWindowW(kListenerClass, nullptr), nullptr);
}

// On the owner's thread the window lives as long as the hub, whatever the holds do, and the thread's
// own message handling serves it (a message sent from the same thread goes straight to the window).
TEST(DisplayChangesWinTest, AListenerOnTheOwnersThreadLivesAsLongAsTheHub) {
  {
    DisplayChanges hub;
    ASSERT_TRUE(hub.ListenHere().ok());
    const HWND window = FindWindowW(kListenerClass, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_FALSE(hub.ListenHere().ok());
    {
      MonitorLayout layout(hub, false);
      ASSERT_TRUE(layout.heard());
      EXPECT_EQ(FindWindowW(kListenerClass, nullptr), window) << "the layout started no other listener";
    }
    EXPECT_NE(FindWindowW(kListenerClass, nullptr), nullptr) << "the last hold leaves it running";
    const std::uint64_t before = hub.Count();
    Broadcast(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    EXPECT_EQ(hub.Count(), before + 1);
  }
  EXPECT_EQ(FindWindowW(kListenerClass, nullptr), nullptr);
}

// A real mode change, where Wine can make one on this display (a virtual desktop can; a bare Xvfb
// screen offers one mode only).
TEST(DisplayChangesWinTest, ALayoutFollowsAModeChange) {
  DisplayChanges hub;
  MonitorLayout layout(hub, false);
  ASSERT_TRUE(layout.heard());
  const std::vector<MonitorRect> before = layout.Current();
  ASSERT_FALSE(before.empty());
  const std::uint64_t count = hub.Count();

  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  mode.dmPelsWidth = 1024;
  mode.dmPelsHeight = 768;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (before.front().right - before.front().left == 1024) {
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
  }
  if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) != DISP_CHANGE_SUCCESSFUL) {
    GTEST_SKIP() << "this display cannot change its mode";
  }
  const bool heard = base::testing::WaitUntil([&] { return hub.Count() != count; });
  const std::vector<MonitorRect> after = layout.Current();
  ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);  // back to the registry's mode
  EXPECT_TRUE(heard);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().right - after.front().left, static_cast<std::int32_t>(mode.dmPelsWidth));
  EXPECT_EQ(after.front().bottom - after.front().top, static_cast<std::int32_t>(mode.dmPelsHeight));
}

}  // namespace
}  // namespace vantrel::platform
