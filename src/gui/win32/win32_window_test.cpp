/*
 * Drives real Win32 windows through the public window interface and checks what the system reports
 * back. The view callbacks count frames and clicks, so a test must let a frame run before it reads
 * those counters. Input is sent straight to the window procedure, then painting and the message
 * queue are flushed. The tests need a desktop on which windows can be created.
 */
#include "gui/win32/win32_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "gui/dpi.h"

namespace vantrel::gui {
namespace {

TEST(Win32Dpi, ScaleArithmetic) {
  EXPECT_FLOAT_EQ(ScaleForDpi(96), 1.f);
  EXPECT_FLOAT_EQ(ScaleForDpi(144), 1.5f);
  EXPECT_EQ(ToPixels(260, 1.5f), 390);
  // The left edge 12.5 becomes 13 and the width is exactly 325, so the right edge is 338; rounding
  // 270 × 1.25 = 337.5 directly gives the same.
  EXPECT_EQ(ToPixels(Rect{10, 20, 260, 52}, 1.25f).x1, 13 + 325);
  EXPECT_FLOAT_EQ(ToUnits(390, 1.5f), 260);
  EXPECT_GE(win32::DpiOf(nullptr), 96u);
}

TEST(Win32Window, LayeredOverlayIsCreatedPresentedAndClosed) {
  WindowOptions o;
  o.title = "overlay";
  o.size = {260, 52};
  o.position = Point{100, 100};
  o.frameless = o.transparent = o.always_on_top = o.non_activating = o.hide_from_taskbar = o.ignore_mouse =
      true;
  o.corner_radius = 26;
  auto w = NewWindow(o);
  HWND hwnd = static_cast<HWND>(w->NativeHandle());
  ASSERT_NE(hwnd, nullptr);
  const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  for (LONG_PTR bit : std::initializer_list<LONG_PTR>{WS_EX_LAYERED, WS_EX_TOPMOST, WS_EX_NOACTIVATE,
                                                      WS_EX_TOOLWINDOW, WS_EX_TRANSPARENT}) {
    EXPECT_TRUE(ex & bit) << std::hex << bit;
  }
  int built = 0;
  w->SetView([&](Ui& u) {
    ++built;
    u.BeginBox(Props().Fill().Background(Color::Hex(0x2040FF)));
    u.End();
  });
  EXPECT_FALSE(w->IsVisible());
  w->ShowNoActivate();
  EXPECT_TRUE(w->IsVisible());
  EXPECT_NE(GetForegroundWindow(), hwnd);
  // Drains what showing the window queued, without blocking, so a frame drawn from a posted
  // message is counted too.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_GE(built, 1);  // a frame was rendered and handed to UpdateLayeredWindow
  const float s = w->Scale();
  // The tolerance is one physical pixel expressed in units, because the width was rounded to whole
  // pixels.
  EXPECT_NEAR(w->Bounds().w, 260, 1 / s);
  int closed = 0;
  w->AddClosedListener([&] { ++closed; });
  w->Destroy();
  EXPECT_TRUE(w->IsDestroyed());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(closed, 1);
}

TEST(Win32Window, MouseAndKeyboardMessagesReachTheView) {
  WindowOptions o;
  o.title = "input";
  o.size = {300, 200};
  o.position = Point{50, 50};
  auto w = NewWindow(o);
  HWND hwnd = static_cast<HWND>(w->NativeHandle());
  ASSERT_NE(hwnd, nullptr);
  int clicks = 0;
  std::string text;
  w->SetView([&](Ui& u) {
    u.BeginColumn(Props().Pad(20).Gap(10));
    if (u.Button("OK", Props().Size(100, 30))) ++clicks;
    u.TextInput(text, Props().Width(200).Label("field"));
    u.End();
  });
  w->Show();
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  UpdateWindow(hwnd);
  pump();
  const float s = w->Scale();
  // Mouse messages carry client pixels, x in the low word and y in the high one: at scale 1.5 the
  // point (40, 30) is sent as (60, 45).
  auto at = [s](float x, float y) { return MAKELPARAM(ToPixels(x, s), ToPixels(y, s)); };
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, at(40, 30));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(40, 30));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at(40, 30));
  // The click is counted only when the view runs and Button returns true, so a frame has to be
  // drawn before the check.
  UpdateWindow(hwnd);
  pump();
  EXPECT_EQ(clicks, 1);
  // Click into the field, then type: characters (also IME results) arrive as WM_CHAR.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(60, 75));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at(60, 75));
  UpdateWindow(hwnd);
  pump();
  for (wchar_t c : std::wstring(L"ab\u4E2D")) SendMessageW(hwnd, WM_CHAR, c, 0);
  SendMessageW(hwnd, WM_CHAR, 0xD83D, 0);  // a surrogate pair: U+1F600
  SendMessageW(hwnd, WM_CHAR, 0xDE00, 0);
  UpdateWindow(hwnd);
  pump();
  // The text is UTF-8: two ASCII bytes, three for U+4E2D and four for the surrogate pair, which
  // must be joined before it is encoded.
  EXPECT_EQ(text, "ab\xE4\xB8\xAD\xF0\x9F\x98\x80");
  w->Destroy();
}

TEST(Win32Window, FramedWindowHonoursMinimumSize) {
  WindowOptions o;
  o.title = "settings";
  o.size = {500, 300};
  o.min_size = {900, 560};
  auto w = NewWindow(o);
  ASSERT_NE(w->NativeHandle(), nullptr);
  Rect b = w->Bounds();
  // The requested 500 × 300 is below the minimum, so creation itself has to enlarge it; half a
  // unit allows for pixel rounding.
  EXPECT_GE(b.w + 0.5f, 900);
  EXPECT_GE(b.h + 0.5f, 560);
  w->Destroy();
}

}  // namespace
}  // namespace vantrel::gui
