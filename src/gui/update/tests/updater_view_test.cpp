/*
 * Drives the updater's view in a headless window, against updaters built on fixtures whose posted
 * work runs only when the test drains the host's queue. One fixture keeps its build as it is; the
 * other publishes altered bytes, so its install ends in the failed state. A single window serves
 * both updaters in turn, and after each input the tests check the updater's phase, the texts on
 * screen and how often the view asked to be closed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/fs.h"
#include "gui/headless/headless_window.h"
#include "gui/update/view.h"
#include "update/tests/fakes.h"

namespace vantrel::gui::update {
namespace {

using vantrel::update::Phase;
using vantrel::update::fakes::Fixture;

// The window in its main states, driven by clicks; the frames go to VANTREL_UPDATER_PNG_DIR when set.
TEST(UpdaterWindow, OffersDownloadsAndExplains) {
  // Fixtures are declared before the updaters made from them, so they are destroyed after them.
  Fixture f;
  Fixture tampered;
  std::string bad = tampered.new_build;
  // One flipped bit is enough: the bytes published now differ from the build passed beside them,
  // and the install must be refused.
  bad[7] ^= 1;
  tampered.Publish(bad, tampered.new_build);
  Updater up = f.Make();
  Updater refused = tampered.Make();
  Updater* shown = &up;
  headless::HeadlessWindow win(UpdaterWindowOptions());
  int closes = 0;
  // The lambda holds the pointer `shown` by reference, so pointing it at the other updater
  // switches the same window over on its next render.
  win.SetView([&](Ui& u) { UpdaterView(u, *shown, [&] { ++closes; }); });
  win.Show();
  auto frame = [&](const char* name) {
    win.Render(true);
    win.Render(true);
    if (const char* dir = std::getenv("VANTREL_UPDATER_PNG_DIR")) {
      (void)win.SavePng(base::JoinPath(dir, std::string("updater-") + name + ".png"));
    }
  };
  // Finds the text in the rendered frame and clicks its centre, so the button must have been drawn
  // before. The ASSERT leaves only this lambda; the test itself goes on after a miss.
  auto click = [&](std::string_view what) {
    auto r = win.ui().Find(what);
    ASSERT_TRUE(r.has_value()) << what;
    win.Click({r->x + r->w / 2, r->y + r->h / 2});
    win.Render(true);
  };

  up.Check(true);
  f.host.Drain();
  frame("available");
  EXPECT_TRUE(win.ui().Find("发现新版本 0.3.0（当前版本 0.2.0）。"));
  click("立即更新");
  EXPECT_EQ(up.status().phase, Phase::kDownloading);
  // Half-way, as the first progress posts leave it.
  for (int i = 0; i < 6 && !f.host.queue.empty(); ++i) {
    // Taken off the queue before it runs, as the function may post further work to the same queue.
    auto fn = std::move(f.host.queue.front());
    f.host.queue.pop_front();
    fn();
  }
  // Strictly between the two ends: six steps must start the download but not finish it.
  EXPECT_GT(up.status().done, 0);
  EXPECT_LT(up.status().done, up.status().total);
  frame("downloading");
  EXPECT_TRUE(win.ui().Find("取消"));
  f.host.Drain();
  frame("restarting");
  EXPECT_TRUE(win.ui().Find("新版本已安装，正在重新启动…"));

  shown = &refused;
  refused.Check(true);
  tampered.host.Drain();
  frame("offer");
  click("立即更新");
  tampered.host.Drain();
  frame("refused");
  EXPECT_TRUE(
      win.ui().Find("更新文件未通过校验（签名无效、文件不完整或版本不符），已拒绝安装，当前版本继续运行。"));
  click("关闭");
  EXPECT_EQ(closes, 1);
}

// The keyboard alone: Enter takes the dialog's default button while nothing has the focus ("立即更新",
// then "关闭" once the download was refused); Esc closes it, except once the new program is in place.
TEST(UpdaterWindow, EnterTakesTheDefaultButtonAndEscCloses) {
  Fixture f;
  Fixture tampered;
  std::string bad = tampered.new_build;
  bad[7] ^= 1;
  tampered.Publish(bad, tampered.new_build);
  Updater up = f.Make();
  Updater refused = tampered.Make();
  Updater* shown = &up;
  headless::HeadlessWindow win(UpdaterWindowOptions());
  int closes = 0;
  win.SetView([&](Ui& u) { UpdaterView(u, *shown, [&] { ++closes; }); });
  win.Show();
  const auto press = [&](Key k) {
    win.KeyDown(k);
    win.Render(true);
    win.Render(true);
  };

  up.Check(true);
  f.host.Drain();
  win.Render(true);
  press(Key::kEscape);
  // Here `close` merely counts, so the window lives on and the offer is still there for the Enter
  // below.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(up.status().phase, Phase::kAvailable);
  press(Key::kEnter);
  EXPECT_EQ(up.status().phase, Phase::kDownloading);
  f.host.Drain();
  ASSERT_EQ(up.status().phase, Phase::kRestarting);
  press(Key::kEscape);
  // The count stays at 1: Esc is ignored while restarting.
  EXPECT_EQ(closes, 1);

  shown = &refused;
  refused.Check(true);
  tampered.host.Drain();
  win.Render(true);
  press(Key::kEnter);
  tampered.host.Drain();
  ASSERT_EQ(refused.status().phase, Phase::kFailed);
  press(Key::kEnter);
  EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace vantrel::gui::update
