/*
 * Exercises the menu model, the tray icon against the headless backend, and bitmap downscaling.
 * The menu tests call items directly on the test thread. The tray tests start an app with
 * RunningApp, create the tray inside Sync, and then drive it from the test thread through the
 * headless helpers, which look trays up by identifier. That headless state is shared by the whole
 * process, so the fixture resets it before each tray test.
 */
#include "gui/tray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/sync.h"
#include "gui/bitmap.h"
#include "gui/headless/app_headless.h"
#include "gui/menu.h"
#include "gui/tests/app_test_util.h"

namespace vantrel::gui {
namespace {

using testing::RunningApp;

// Encodes a 32x32 image with an opaque square over pixels 8 to 23 on both axes. The border is
// never written, so a test can check one opaque pixel, such as (16, 16), and one transparent
// pixel, such as (0, 0), after decoding.
std::string TestPng() {
  Bitmap b(32, 32);
  for (int y = 8; y < 24; ++y) {
    for (int x = 8; x < 24; ++x) {
      b.row(y)[x] = Premultiply(Color::Hex(0x3366CC));
    }
  }
  return EncodePng(b);
}

TEST(MenuTest, ClickFlipsACheckItemBeforeItsHandlerAndIgnoresWhatCannotBeClicked) {
  std::vector<std::string> calls;
  auto menu = Menu::Create({
      {"enabled", "启用规则引擎", MenuItemKind::kCheckbox, false, false,
       [&](MenuItem& it) { calls.push_back(it.id() + "=" + (it.checked() ? "on" : "off")); }},
      {"", "", MenuItemKind::kSeparator},
      {"version", "版本 0.2.2", MenuItemKind::kNormal, false, true,
       [&](MenuItem&) { calls.push_back("version"); }},
      {"quit", "退出", MenuItemKind::kNormal, true, false,
       [&](MenuItem& it) {
         calls.push_back("quit");
         EXPECT_FALSE(it.checked());  // only check items carry a mark
       }},
  });
  ASSERT_EQ(menu->items().size(), 4u);
  auto enabled = menu->Find("enabled");
  ASSERT_NE(enabled, nullptr);
  EXPECT_TRUE(enabled->Click());
  EXPECT_TRUE(enabled->Click());
  // The separator has no handler and reports that nothing was clicked. The disabled item below
  // does have one, and the recorded calls show that it never ran.
  EXPECT_FALSE(menu->items()[1]->Click());
  EXPECT_FALSE(menu->Find("version")->Click());
  EXPECT_TRUE(menu->Find("quit")->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"enabled=on", "enabled=off", "quit"}));
  // The separator was created with an empty id, yet looking up an empty id finds nothing, so
  // separators cannot be reached through Find.
  EXPECT_EQ(menu->Find(""), nullptr);

  // A handler that sets the item back (a failed switch) wins over the flip.
  auto revert = Menu::Create({{"auto_start", "开机自启", MenuItemKind::kCheckbox, true, false,
                               [](MenuItem& it) { it.SetChecked(!it.checked()); }}});
  // The item starts checked: Click flips it to off, the handler sees off and sets it on again, and
  // on is what remains.
  revert->Find("auto_start")->Click();
  EXPECT_TRUE(revert->Find("auto_start")->checked());
  // Throwing handlers are caught by the guard.
  auto throwing = Menu::Create(
      {{"x", "x", MenuItemKind::kNormal, false, false, [](MenuItem&) { throw std::runtime_error("boom"); }}});
  EXPECT_TRUE(throwing->Find("x")->Click());
}

TEST(MenuTest, CheckStateMayBeSetAndReadFromAnyThread) {
  auto menu = Menu::Create({{"a", "A", MenuItemKind::kCheckbox}});
  auto item = menu->Find("a");
  std::jthread t([&] {
    for (int i = 0; i < 1000; ++i) {
      item->SetChecked(i % 2 == 0);
    }
  });
  // Joining first makes the final value definite. The last pass has i = 999, which is odd, so the
  // loop ends with SetChecked(false).
  t.join();
  EXPECT_FALSE(item->checked());
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
};

TEST_F(TrayTest, MenuClicksArriveOnTheGuiThreadWithTheNewState) {
  RunningApp r;
  // The handler writes both flags before it fires, and the test reads them only after the wait
  // succeeds, so the flags themselves need no lock.
  base::OneShot clicked;
  bool state = false;
  bool on_gui = false;
  auto menu = Menu::Create({
      {"enabled", "启用规则引擎", MenuItemKind::kCheckbox, false, false,
       [&](MenuItem& it) {
         state = it.checked();
         on_gui = r.app.IsGuiThread();
         clicked.Fire();
       }},
      {"version", "版本", MenuItemKind::kNormal, false, true},
  });
  std::shared_ptr<Tray> tray;
  // An ASSERT inside this lambda returns from the lambda only. The pointer is copied out because
  // the later checks run outside it.
  r.Sync([&] {
    auto t = r.app.CreateTray({"main", TestPng(), false, "", "Vantrel", menu});
    ASSERT_TRUE(t.ok()) << t.error().message();
    tray = *t;
  });
  EXPECT_EQ(headless::FindTray("main"), tray);
  EXPECT_EQ(tray->tooltip(), "Vantrel");
  EXPECT_EQ(tray->image().width(), 32);
  EXPECT_EQ(tray->image().ColorAt(16, 16), Color::Hex(0x3366CC));
  EXPECT_EQ(tray->image().ColorAt(0, 0).a, 0);  // transparency kept

  ASSERT_TRUE(headless::ClickMenuItem("main", "enabled"));
  // The wait is bounded so that a click that never arrives fails the test instead of hanging it.
  ASSERT_TRUE(clicked.WaitFor(std::chrono::seconds(5)));
  EXPECT_TRUE(state);
  EXPECT_TRUE(on_gui);
  EXPECT_FALSE(headless::ClickMenuItem("main", "version"));
  EXPECT_FALSE(headless::ClickMenuItem("main", "missing"));
  EXPECT_FALSE(headless::ClickMenuItem("other", "enabled"));

  // A notification appears on the tray icon.
  ASSERT_TRUE(r.app.ShowNotification({"音量调节", "音量: 37%"}).ok());
  EXPECT_EQ(headless::GetRecord().notifications.size(), 1u);

  ASSERT_TRUE(r.Stop().ok());  // icons go with the main loop
  // The test still holds a shared pointer, so the tray object can be queried after the loop has
  // dropped its icon.
  EXPECT_TRUE(tray->destroyed());
  EXPECT_EQ(headless::FindTray("main"), nullptr);
}

TEST_F(TrayTest, CreationErrorsNameTheTray) {
  RunningApp r;
  r.Sync([&] {
    auto bad = r.app.CreateTray({"main", "not a png", false, "", "", nullptr});
    ASSERT_FALSE(bad.ok());
    // Searching with rfind from position 0 matches only at the start, so this checks the prefix
    // and leaves the decoder's own wording open.
    EXPECT_EQ(bad.error().message().rfind("create tray \"main\": decode image: ", 0), 0u)
        << bad.error().message();

    auto first = r.app.CreateTray({"main", TestPng()});
    ASSERT_TRUE(first.ok());
    // The first tray is still alive here, which is what makes the identifier taken. Destroying it
    // below releases the name.
    auto dup = r.app.CreateTray({"main", TestPng()});
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().message(), "create tray \"main\": identifier already in use");
    (*first)->Destroy();
    EXPECT_TRUE(r.app.CreateTray({"main", TestPng()}).ok());  // the identifier is free again
  });
}

// Each 2x2 block of the checkerboard holds two opaque white pixels and two clear ones, so the
// averaged alpha is 255 * 2 / 4 = 127.5. The colour channels shrink by the same factor while
// premultiplied, and dividing by alpha brings them back to 255.
TEST(ResizeBitmapTest, AveragesPremultipliedPixels) {
  Bitmap src(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      src.row(y)[x] = (x + y) % 2 == 0 ? Premultiply(Color::White()) : 0;
    }
  }
  Bitmap half = ResizeBitmap(src, 2, 2);
  ASSERT_EQ(half.width(), 2);
  const Color c = half.ColorAt(1, 1);
  EXPECT_NEAR(c.a, 128, 1);
  EXPECT_EQ(c.r, 255);  // white stays white, no dark fringe
  Bitmap same = ResizeBitmap(src, 4, 4);
  EXPECT_EQ(same.At(0, 0), src.At(0, 0));
  EXPECT_EQ(same.At(1, 0), src.At(1, 0));
}

}  // namespace
}  // namespace vantrel::gui
