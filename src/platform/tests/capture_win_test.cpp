/*
 * Checks the screen reading functions against a window whose place and colour are known.
 * SolidWindow puts a red popup on the desktop and pumps its messages until it has been painted;
 * the captures are then compared with it byte by byte. The refusal test needs no window and covers
 * sizes and places that have nothing to read.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/capture.h"

namespace vantrel::platform {
namespace {

// A plain top-most popup painted in one colour by its class brush.
class SolidWindow {
 public:
  SolidWindow(int x, int y, int w, int h, COLORREF colour) : brush_(CreateSolidBrush(colour)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = brush_;
    wc.lpszClassName = L"VantrelCaptureTestSolid";
    // The class name is fixed, so only one SolidWindow may live at a time: a second registration
    // would fail and its window would get the first one's colour.
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"solid", WS_POPUP, x, y, w,
                            h, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    // Let the window reach the screen.
    for (int i = 0; i < 20; ++i) {
      // A window's messages arrive on the thread that created it, so they are dispatched here.
      // Twenty rounds of 25 ms give it about half a second.
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(25);
    }
  }
  ~SolidWindow() {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(hwnd_);
    UnregisterClassW(L"VantrelCaptureTestSolid", GetModuleHandleW(nullptr));
    DeleteObject(brush_);
  }
  HWND hwnd() const { return hwnd_; }

 private:
  HBRUSH brush_;
  HWND hwnd_ = nullptr;
};

TEST(Capture, RefusesEmptySizesAndUnknownPlaces) {
  auto r = CaptureRect(0, 0, 0, 10);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "capture: invalid size 0x10");
  EXPECT_EQ(CaptureRect(0, 0, 5, -1).error().message(), "capture: invalid size 5x-1");
  EXPECT_FALSE(WindowRect(nullptr).has_value());
  EXPECT_FALSE(ScreenPixel(-100000, -100000).has_value());
  PrepareOverlayWindow(nullptr);  // ignored
  FlushDwm();                     // returns whether or not a compositor runs
}

TEST(Capture, ReadsWhatIsOnTheScreen) {
  SolidWindow red(100, 120, 200, 100, RGB(255, 0, 0));
  EXPECT_EQ(WindowRect(red.hwnd()), (PixelRect{100, 120, 200, 100}));
  PrepareOverlayWindow(red.hwnd());
  auto shot = CaptureRect(150, 140, 20, 10);
  ASSERT_TRUE(shot.ok()) << shot.error().message();
  ASSERT_EQ(shot->w, 20);
  ASSERT_EQ(shot->h, 10);
  // Four bytes per pixel in the order red, green, blue, alpha, with no padding between rows: 20 *
  // 10 * 4 = 800.
  ASSERT_EQ(shot->pixels.size(), 20u * 10 * 4);
  for (std::size_t i = 0; i < shot->pixels.size(); i += 4) {
    ASSERT_EQ(shot->pixels[i], 255) << i;
    ASSERT_EQ(shot->pixels[i + 1], 0) << i;
    ASSERT_EQ(shot->pixels[i + 2], 0) << i;
    ASSERT_EQ(shot->pixels[i + 3], 255) << i;
  }
  EXPECT_EQ(ScreenPixel(160, 150), (Rgb{255, 0, 0}));
  // Top rows first: a capture across the window's top edge has the window below, not above.
  auto edge = CaptureRect(150, 118, 1, 4);
  ASSERT_TRUE(edge.ok());
  // The capture covers rows 118 to 121 and the window starts at 120, so row 0 shows what lies
  // behind it. This needs a desktop that is not pure red there. Row 3 starts at byte 12 and is
  // inside the window.
  EXPECT_FALSE(edge->pixels[0] == 255 && edge->pixels[1] == 0 && edge->pixels[2] == 0);
  EXPECT_EQ(edge->pixels[3 * 4 + 0], 255);
  EXPECT_EQ(edge->pixels[3 * 4 + 1], 0);
}

}  // namespace
}  // namespace vantrel::platform
