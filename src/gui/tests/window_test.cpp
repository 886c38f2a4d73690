/*
 * Tests window behaviour on the headless implementation, along with the helpers that save, load
 * and fit window geometry. Input is injected into a window and the test renders before it looks at
 * the result, since drawing happens on request. The geometry tests write real files in a
 * per-process temporary directory and remove it at the end. Lifecycle hooks are process-wide, so
 * the test that installs them also takes them out.
 */
#include "gui/window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/fs.h"

#include "gui/headless/headless_window.h"

namespace vantrel::gui {
namespace {

using headless::HeadlessWindow;

// Returns a path unique to the test name and process id, so parallel runs do not share files.
// Leftovers under that path are deleted, but the directory is not created here; saving geometry
// has to do that.
std::string TempDir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("vantrel-gui-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  return dir.string();
}

TEST(HeadlessWindow, TransparentFramelessWindowKeepsCornersClear) {
  WindowOptions o;
  o.size = {260, 52};
  o.frameless = o.transparent = o.always_on_top = o.non_activating = o.hide_from_taskbar = true;
  // The radius is half the 52-unit height, which rounds the ends fully and leaves the corner pixel
  // outside the shape.
  o.corner_radius = 26;
  HeadlessWindow w(o);
  w.SetView([](Ui& u) {
    u.BeginBox(Props().Fill().Background(Color::Hex(0x102030)));
    u.End();
  });
  w.SetScale(1.5f);
  w.ShowNoActivate();
  EXPECT_FALSE(w.activated());
  const Bitmap& b = w.Render();
  // Sizes are in units and the bitmap is in pixels: at scale 1.5, 260 by 52 becomes 390 by 78,
  // with its centre at (195, 39).
  ASSERT_EQ(b.width(), 390);
  ASSERT_EQ(b.height(), 78);
  EXPECT_EQ(b.ColorAt(0, 0).a, 0);
  EXPECT_EQ(b.ColorAt(195, 39), Color::Hex(0x102030));
}

TEST(HeadlessWindow, DrawsOnlyRequestedFrames) {
  HeadlessWindow w({});
  int builds = 0;
  w.SetView([&](Ui& u) { ++builds, u.Text("x"); });
  w.Render();
  // The baseline is taken after the first Render, so the first drawing is not counted against the
  // idle calls that follow.
  int frames = w.frames();
  w.Render();
  w.Render();
  EXPECT_EQ(w.frames(), frames);
  w.RequestRedraw();
  w.Render();
  EXPECT_EQ(w.frames(), frames + 1);
  EXPECT_GE(builds, 2);
}

TEST(HeadlessWindow, InjectedInputReachesViewUnlessMouseIgnored) {
  WindowOptions o;
  o.size = {300, 200};
  HeadlessWindow w(o);
  int clicks = 0;
  w.SetView([&](Ui& u) {
    u.BeginColumn(Props().Pad(20));
    if (u.Button("OK", Props().Width(100))) {
      ++clicks;
    }
    u.End();
  });
  w.Render();
  Rect b = *w.ui().Find("OK");
  w.Click({b.x + 10, b.y + 10});
  w.Render();
  EXPECT_EQ(clicks, 1);
  w.SetIgnoreMouse(true);
  w.Click({b.x + 10, b.y + 10});
  w.Render();
  EXPECT_EQ(clicks, 1);
  // Tab moves the focus to the only button and Space activates it, with the mouse still ignored.
  w.KeyDown(Key::kTab);
  w.KeyDown(Key::kSpace);
  w.Render();
  EXPECT_EQ(clicks, 2);  // the keyboard still works
}

TEST(HeadlessWindow, RemembersGeometryUnderKeyAndNotifiesCloseOnce) {
  const std::string dir = TempDir("geom");
  WindowOptions o;
  o.size = {1024, 720};
  o.min_size = {900, 560};
  o.geometry_key = "settings";
  o.geometry_dir = dir;
  int closed = 0;
  {
    HeadlessWindow w(o);
    w.AddClosedListener([&] { ++closed; });
    w.Move({100, 80});
    w.Resize({800, 900});  // below the minimum width
    // The width of 800 is raised to the minimum of 900, while the height of 900 is already above
    // 560 and stays.
    EXPECT_EQ(w.Bounds(), (Rect{100, 80, 900, 900}));
    w.Destroy();
    w.Destroy();
    EXPECT_TRUE(w.IsDestroyed());
  }
  // The count is read after the scope ends, so it also covers the destructor: neither the second
  // Destroy nor the destruction reports the close again.
  EXPECT_EQ(closed, 1);
  // The same key and directory bring back the stored bounds, which win over the 1024 by 720 in the
  // options.
  HeadlessWindow again(o);
  EXPECT_EQ(again.Bounds(), (Rect{100, 80, 900, 900}));
  std::filesystem::remove_all(dir);
}

// The user's close asks the handler; a refusal keeps the window, and Destroy never asks.
TEST(HeadlessWindow, CloseRequestCanBeRefused) {
  HeadlessWindow w(WindowOptions{});
  int closed = 0, asked = 0;
  bool allow = false;
  w.AddClosedListener([&] { ++closed; });
  w.SetCloseRequestHandler([&] {
    ++asked;
    return allow;
  });
  w.Show();
  w.RequestClose();
  EXPECT_FALSE(w.IsDestroyed());
  allow = true;
  w.RequestClose();
  EXPECT_TRUE(w.IsDestroyed());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closed, 1);

  HeadlessWindow other(WindowOptions{});
  // The comma expression counts the call and then refuses. Destroy succeeds with the counter still
  // at 2, so the handler was not consulted.
  other.SetCloseRequestHandler([&] { return ++asked, false; });
  other.Destroy();
  EXPECT_TRUE(other.IsDestroyed());
  EXPECT_EQ(asked, 2);
}

TEST(HeadlessWindow, LifecycleHooksCountOpenWindows) {
  int open = 0;
  SetWindowLifecycle({[&] { ++open; }, [&] { --open; }});
  {
    HeadlessWindow a({}), b({});
    EXPECT_EQ(open, 2);
    a.Destroy();
    a.Destroy();
    EXPECT_EQ(open, 1);
  }
  EXPECT_EQ(open, 0);  // the destructor closes the other one
  // The hooks capture the local counter by reference, so they must be removed before this function
  // returns.
  SetWindowLifecycle({});
}

TEST(WindowGeometry, FitDropsOffscreenAndGrowsToMinimum) {
  std::vector<Rect> screens{{0, 0, 1920, 1080}};
  // The position is kept while the size grows to the minimum. The next case starts at x = 5000,
  // beyond the 1920-wide screen, and gives no geometry at all.
  EXPECT_EQ(FitGeometry(Rect{10, 10, 100, 100}, {300, 200}, screens), (Rect{10, 10, 300, 200}));
  EXPECT_FALSE(FitGeometry(Rect{5000, 10, 800, 600}, {}, screens).has_value());
  EXPECT_FALSE(FitGeometry(std::nullopt, {}, screens).has_value());
  const std::string dir = TempDir("bad");
  ASSERT_TRUE(SaveGeometry(dir, "k", {1, 2, 3, 4}).ok());
  EXPECT_EQ(LoadGeometry(dir, "k"), (Rect{1, 2, 3, 4}));
  // This overwrites the file that SaveGeometry wrote for key "k". Two numbers followed by a word
  // are not a full rectangle, so nothing is loaded.
  ASSERT_TRUE(base::WriteFile(dir + "/window-k.txt", "1 2 nonsense").ok());
  EXPECT_FALSE(LoadGeometry(dir, "k").has_value());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::gui
