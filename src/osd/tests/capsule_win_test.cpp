// The capsule on the real system (Wine in CI): a Win32 layered window at the bottom centre of the
// display under the pointer, photographed backdrop, hidden after the delay. Time is driven by the test;
// the GUI queue runs on this thread, which also pumps the window's messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>

#include "gui/app.h"
#include "osd/capsule.h"

namespace vantrel::osd {
namespace {

using namespace std::chrono_literals;

TEST(CapsuleWin32, ShowsAtTheBottomCentreAndHidesAfterTheDelay) {
  std::chrono::steady_clock::time_point now{1h};
  auto timers = base::TimerService::Manual([&] { return now; });
  std::deque<std::function<void()>> gui;
  gui::Application app;
  CapsuleDeps deps = SystemCapsuleDeps(app);
  deps.timers = timers;
  deps.now = [&] { return now; };
  deps.post_to_gui = [&](std::function<void()> fn) {
    gui.push_back(std::move(fn));
    return true;
  };
  auto run = [&] {
    for (int i = 0; i < 5; ++i) {
      while (!gui.empty()) {
        auto fn = std::move(gui.front());
        gui.pop_front();
        fn();
      }
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
  };
  Capsule c(deps);
  c.Init(nullptr);
  c.SetPosition("bottom", 64);
  c.Show({Kind::kVolume, 37, false, false});
  run();

  ASSERT_NE(c.window(), nullptr);
  HWND hwnd = static_cast<HWND>(c.window()->NativeHandle());
  ASSERT_TRUE(IsWindowVisible(hwnd));
  const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  for (LONG_PTR bit : std::initializer_list<LONG_PTR>{WS_EX_LAYERED, WS_EX_TOPMOST, WS_EX_NOACTIVATE,
                                                      WS_EX_TOOLWINDOW, WS_EX_TRANSPARENT}) {
    EXPECT_TRUE(ex & bit) << std::hex << bit;
  }
  EXPECT_NE(GetForegroundWindow(), hwnd);

  POINT cursor{};
  GetCursorPos(&cursor);
  const Placement want = PlaceNearPointer(gui::Displays(), {cursor.x, cursor.y}, Edge::kBottom, 64);
  EXPECT_EQ(platform::WindowRect(hwnd), want.physical);
  EXPECT_EQ(c.Geometry(), want.physical);
  ASSERT_NE(c.backdrop(), nullptr);  // captured while the window was still hidden
  EXPECT_EQ(c.backdrop()->width(), want.physical.w);
  EXPECT_TRUE(c.PointerInsideAt(want.physical.x + 10, want.physical.y + 10));

  // The pointer away from the capsule: gone 2.2 s after the show, window kept.
  SetCursorPos(want.physical.x + want.physical.w / 2, want.physical.y - 400);
  now += 2190ms;
  timers->RunDue();
  run();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  now += 20ms;
  timers->RunDue();
  run();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(c.Visible());
  EXPECT_TRUE(IsWindow(hwnd));
}

}  // namespace
}  // namespace vantrel::osd
