#include "osd/capsule.h"
#include "gui/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/headless/app_headless.h"
#include "gui/headless/headless_window.h"
#include "platform/headless/capture_headless.h"

namespace vantrel::osd {
namespace {

using namespace std::chrono_literals;

// A capsule on the simulated desktop (one 1920 × 1080 display, taskbar 40) with time that moves only
// when the test says so and a GUI queue that runs only when the test says so.
class CapsuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui::headless::Reset();
    SetPointer(5, 5);
    auto [logger, sink] = base::NewMemoryLogger(&level_);
    sink_ = sink;
    logger_ = logger;
  }

  void Make() { Make(SystemCapsuleDeps(app_)); }
  void Make(CapsuleDeps deps) {
    deps.timers = timers_;
    deps.post_to_gui = [this](std::function<void()> fn) {
      if (auto before = std::exchange(before_next_post_, nullptr)) {
        before();
      }
      gui_.push_back(std::move(fn));
      return true;
    };
    deps.now = [this] { return now_; };
    capsule_ = std::make_unique<Capsule>(std::move(deps));
  }
  void Start(const char* position = "bottom", int margin = 64) {
    Make();
    capsule_->Init(logger_);
    capsule_->SetPosition(position, margin);
  }

  void RunGui() {
    while (!gui_.empty()) {
      auto fn = std::move(gui_.front());
      gui_.pop_front();
      fn();
    }
  }
  // Moves time forward in small steps, running timers and the GUI queue as they come due.
  void Advance(std::chrono::milliseconds d) {
    const auto end = now_ + d;
    while (now_ < end) {
      now_ = std::min(end, now_ + 10ms);
      timers_->RunDue();
      RunGui();
    }
  }
  void ShowVolume(int p) {
    capsule_->Show({Kind::kVolume, p, false, false});
    RunGui();
  }
  static void SetPointer(int x, int y) { gui::headless::SetPointer({x, y}); }
  bool WindowShown() const { return capsule_->window() && capsule_->window()->IsVisible(); }
  int Count(std::string_view needle) const {
    int n = 0;
    for (const auto& l : sink_->Lines()) {
      n += l.find(needle) != std::string::npos;
    }
    return n;
  }

  gui::Application app_;
  platform::headless::SimScreen screen_;
  base::LevelVar level_{base::Level::kDebug};
  std::function<void()> before_next_post_;  // runs once, just before the next post is queued
  std::chrono::steady_clock::time_point now_{1h};
  std::shared_ptr<base::TimerService> timers_ = base::TimerService::Manual([this] { return now_; });
  std::deque<std::function<void()>> gui_;
  std::shared_ptr<base::Logger> logger_;
  base::MemorySink* sink_ = nullptr;
  std::unique_ptr<Capsule> capsule_;
};

TEST_F(CapsuleTest, ShowsBeforeInitAreIgnored) {
  Make();
  capsule_->Show({Kind::kBrightness, 40, false, true});
  EXPECT_TRUE(gui_.empty());
  EXPECT_EQ(capsule_->Snapshot(), Content{});
  capsule_->Init(logger_);
  ShowVolume(30);
  EXPECT_TRUE(WindowShown());
  EXPECT_EQ(capsule_->Snapshot().percent, 30);
}

TEST_F(CapsuleTest, ShowPlacesTheWindowAndHidesAfterTheLastShow) {
  Start();
  ShowVolume(37);
  ASSERT_TRUE(WindowShown());
  const gui::WindowOptions& o = capsule_->window()->options();
  EXPECT_EQ(o.title, "Vantrel · 调节提示");
  EXPECT_TRUE(o.frameless && o.always_on_top && o.transparent && o.non_activating && o.hide_from_taskbar &&
              o.ignore_mouse && o.start_hidden);
  EXPECT_FALSE(o.resizable);
  EXPECT_EQ(o.corner_radius, 26);
  EXPECT_EQ(capsule_->window()->Bounds(), (gui::Rect{830, 924, 260, 52}));
  EXPECT_EQ(capsule_->Geometry(), (platform::PixelRect{830, 924, 260, 52}));
  EXPECT_TRUE(capsule_->Visible());
  EXPECT_FALSE(static_cast<gui::headless::HeadlessWindow*>(capsule_->window())->activated());
  EXPECT_EQ(screen_.Counters().prepared, 1);

  // Three shows one second apart: up until 2.2 s after the third.
  Advance(1000ms);
  ShowVolume(40);
  Advance(1000ms);
  ShowVolume(45);
  Advance(2190ms);
  EXPECT_TRUE(WindowShown());
  Advance(20ms);
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(capsule_->Visible());
  EXPECT_FALSE(capsule_->PointerInsideAt(900, 940));
  EXPECT_EQ(Count("osd hidden"), 1);
  EXPECT_EQ(Count("msg=\"osd shown\" kind=0 percent=45"), 1);

  // The window is kept for the next show.
  gui::Window* w = capsule_->window();
  ShowVolume(50);
  EXPECT_EQ(capsule_->window(), w);
  EXPECT_TRUE(WindowShown());
}

TEST_F(CapsuleTest, PointerOnOrNearTheCapsuleKeepsItUp) {
  Start();
  ShowVolume(30);
  SetPointer(900, 940);  // on it
  Advance(10s);
  EXPECT_TRUE(WindowShown());
  capsule_->SetDragging(true);  // a drag keeps it up wherever the pointer is
  SetPointer(10, 10);
  Advance(2s);
  EXPECT_TRUE(WindowShown());
  capsule_->SetDragging(false);

  // 50 pixels above it: at most 20 further checks of 150 ms.
  SetPointer(900, 874);
  Advance(2900ms);
  EXPECT_TRUE(WindowShown());
  Advance(300ms);
  EXPECT_FALSE(WindowShown());

  // 200 pixels away: gone at the first check.
  ShowVolume(31);
  SetPointer(900, 724);
  Advance(2210ms);
  EXPECT_FALSE(WindowShown());
}

// A show lands between the hide check's generation test and its re-arming of the timer (the cursor
// query in between stands in for the other thread). The show's own 2.2 s timer must survive.
TEST_F(CapsuleTest, ShowDuringTheHideCheckKeepsItsTimer) {
  bool injected = false;
  CapsuleDeps deps = SystemCapsuleDeps(app_);
  deps.cursor = [this, &injected]() -> std::optional<gui::PixelPoint> {
    if (!injected && capsule_->Visible()) {
      injected = true;
      capsule_->Show({Kind::kVolume, 60, false, false});
      return gui::PixelPoint{900, 940};  // the pointer was still on the capsule when read
    }
    return gui::PixelPoint{5, 5};
  };
  Make(std::move(deps));
  capsule_->Init(logger_);
  capsule_->SetPosition("bottom", 64);
  ShowVolume(50);
  Advance(2200ms);  // the first check runs and the show lands inside it
  ASSERT_TRUE(injected);
  EXPECT_TRUE(WindowShown());
  Advance(2200ms);
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(capsule_->Visible());
}

// The hide has been decided; a show lands before the hide is posted, so the GUI thread shows first and
// then meets the stale hide.
TEST_F(CapsuleTest, ShowJustAfterTheHideDecisionStaysUp) {
  Start();
  ShowVolume(50);
  Advance(2190ms);
  before_next_post_ = [this] { capsule_->Show({Kind::kVolume, 55, false, false}); };
  now_ += 10ms;
  timers_->RunDue();  // decides to hide; the show lands before the hide is posted
  ASSERT_EQ(gui_.size(), 2u);
  RunGui();
  EXPECT_TRUE(WindowShown());
  EXPECT_TRUE(capsule_->Visible());
  EXPECT_TRUE(capsule_->PointerInsideAt(900, 940));
  Advance(2200ms);
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(capsule_->last_sample().has_value());
}

TEST_F(CapsuleTest, ClosedWindowIsForgottenAndNoLongerTakesThePointer) {
  Start();
  ShowVolume(50);
  gui::Window* first = capsule_->window();
  ASSERT_TRUE(capsule_->PointerInsideAt(900, 940));
  first->Destroy();  // as the system would close it
  EXPECT_FALSE(capsule_->Visible());
  EXPECT_FALSE(capsule_->PointerInsideAt(900, 940));
  EXPECT_EQ(capsule_->window(), nullptr);
  ShowVolume(51);
  ASSERT_NE(capsule_->window(), nullptr);
  EXPECT_TRUE(WindowShown());
}

TEST_F(CapsuleTest, NewPositionWaitsForTheNextShow) {
  Start("bottom", 64);
  ShowVolume(50);
  capsule_->SetPosition("left", 0);
  // Still the horizontal capsule on screen: layout and pointer mapping follow it.
  EXPECT_FALSE(capsule_->Model().vertical);
  EXPECT_EQ(capsule_->PercentAt(830 + 42 + 76, 0), 50);
  ShowVolume(50);
  EXPECT_TRUE(capsule_->Model().vertical);
  EXPECT_EQ(capsule_->window()->Bounds(), (gui::Rect{0, 390, 52, 260}));
  EXPECT_EQ(capsule_->PercentAt(0, 390 + 206 - 76), 50);
}

TEST_F(CapsuleTest, PointerOnAnotherDisplayMovesTheCapsule) {
  gui::headless::SetDisplays(
      {gui::MakeDisplay(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true),
       gui::MakeDisplay(2, {1920, 0, 4800, 1620}, {1920, 0, 4800, 1560}, 1.5f, false)});
  Start();
  ShowVolume(50);
  gui::Window* first = capsule_->window();
  SetPointer(3000, 700);
  ShowVolume(52);
  ASSERT_NE(capsule_->window(), first);
  EXPECT_EQ(capsule_->window()->Bounds(), (gui::Rect{2750, 924, 260, 52}));
  // The window's pixels as the simulated system reports them: the capsule at 150 %.
  EXPECT_EQ(capsule_->Geometry(), (platform::PixelRect{3165, 1386, 390, 78}));
  // Same place on the bar, same percent, at any scale.
  EXPECT_EQ(capsule_->PercentAtX(3165), 0);
  EXPECT_EQ(capsule_->PercentAtX(3165 + 63), 0);
  EXPECT_EQ(capsule_->PercentAtX(3165 + 63 + 114), 50);
  EXPECT_EQ(capsule_->PercentAtX(3165 + 63 + 228), 100);
  EXPECT_EQ(capsule_->PercentAtX(4000), 100);
}

// The level of one monitor shows on that monitor, wherever the pointer has gone since.
TEST_F(CapsuleTest, AShowNearAPointGoesToThatDisplay) {
  gui::headless::SetDisplays(
      {gui::MakeDisplay(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true),
       gui::MakeDisplay(2, {1920, 0, 4800, 1620}, {1920, 0, 4800, 1560}, 1.5f, false)});
  Start();
  SetPointer(100, 100);
  capsule_->ShowNear({Kind::kBrightness, 40, false, false}, gui::PixelPoint{3000, 700});
  RunGui();
  ASSERT_NE(capsule_->window(), nullptr);
  EXPECT_EQ(capsule_->Geometry(), (platform::PixelRect{3165, 1386, 390, 78}));
  // A plain show goes back to the pointer's display.
  ShowVolume(50);
  EXPECT_LT(capsule_->Geometry().x, 1920);
}

TEST_F(CapsuleTest, UnreadableWindowRectStoresTheTargetInPixels) {
  gui::headless::SetDisplays({gui::MakeDisplay(1, {0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 1.5f, true)});
  CapsuleDeps deps = SystemCapsuleDeps(app_);
  deps.window_rect = [](const gui::Window&) { return std::optional<platform::PixelRect>(); };
  Make(std::move(deps));
  capsule_->Init(logger_);
  capsule_->SetPosition("bottom", 64);
  ShowVolume(10);
  EXPECT_EQ(capsule_->Geometry(), (platform::PixelRect{1245, 1386, 390, 78}));
  EXPECT_EQ(Count("osd background: window rect unavailable"), 1);
  EXPECT_TRUE(WindowShown());
}

TEST_F(CapsuleTest, PercentFromThePointer) {
  Start();
  ShowVolume(50);  // at (830, 924), 260 × 52
  struct {
    int x;
    int want;
  } cases[] = {{830, 0}, {872, 0}, {872 + 38, 25}, {872 + 76, 50}, {1024, 100}, {1500, 100}, {0, 0}};
  for (auto c : cases) {
    EXPECT_EQ(capsule_->PercentAtX(c.x), c.want) << c.x;
  }
}

TEST_F(CapsuleTest, HoverRedrawsAtMostEvery16Milliseconds) {
  Start();
  capsule_->SetHover(900, 940);  // hidden: ignored
  EXPECT_TRUE(gui_.empty());
  ShowVolume(50);
  auto* w = static_cast<gui::headless::HeadlessWindow*>(capsule_->window());
  w->Render();
  const int frames = w->frames();
  capsule_->SetHover(900, 940);
  RunGui();
  w->Render();
  EXPECT_EQ(w->frames(), frames + 1);
  EXPECT_TRUE(capsule_->Model().hover);
  capsule_->SetHover(901, 940);  // too soon: no redraw
  EXPECT_TRUE(gui_.empty());
  now_ += 16ms;
  capsule_->SetHover(902, 940);
  EXPECT_EQ(gui_.size(), 1u);
  capsule_->SetHover(903, 940);
  now_ += 16ms;
  capsule_->SetHover(904, 940);  // folded into the redraw already waiting
  EXPECT_EQ(gui_.size(), 1u);
  RunGui();
  capsule_->ClearHover();
  EXPECT_EQ(gui_.size(), 1u);
  RunGui();
  EXPECT_FALSE(capsule_->Model().hover);
}

// The backdrop ticker runs while the capsule is up: a hidden capsule wakes nothing.
TEST_F(CapsuleTest, TheBackdropTickerRunsOnlyWhileTheCapsuleIsUp) {
  Start();
  EXPECT_EQ(timers_->Pending(), 0u);
  ShowVolume(50);
  EXPECT_EQ(timers_->Pending(), 2u);  // the hide timer and the ticker
  Advance(10s);
  EXPECT_FALSE(WindowShown());
  EXPECT_EQ(timers_->Pending(), 0u);
  ShowVolume(60);  // up again: the ticker with it, armed again at each tick
  Advance(450ms);
  EXPECT_EQ(timers_->Pending(), 2u);
}

TEST_F(CapsuleTest, BackdropIsCapturedWhileHiddenAndRefreshedOnChange) {
  platform::RgbaImage screen{1920, 1080, std::vector<std::uint8_t>(std::size_t{1920} * 1080 * 4, 0)};
  auto paint = [this, &screen](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::size_t i = 0; i < screen.pixels.size(); i += 4) {
      screen.pixels[i] = r, screen.pixels[i + 1] = g, screen.pixels[i + 2] = b, screen.pixels[i + 3] = 255;
    }
    screen_.SetPicture(screen);
  };
  paint(200, 30, 30);
  Start();
  ShowVolume(50);
  ASSERT_NE(capsule_->backdrop(), nullptr);
  EXPECT_EQ(capsule_->backdrop()->width(), 260);
  EXPECT_EQ(capsule_->backdrop()->ColorAt(10, 10), (gui::Color{200, 30, 30, 255}));
  EXPECT_EQ(screen_.Counters().last_capture, (platform::PixelRect{830, 924, 260, 52}));

  Advance(150ms);  // first tick: the baseline
  EXPECT_EQ(capsule_->last_sample(), (Rgb{200, 30, 30}));
  paint(30, 30, 200);
  Advance(150ms);
  EXPECT_EQ(screen_.Counters().captures, 2);
  EXPECT_EQ(screen_.Counters().flushes, 1);
  EXPECT_EQ(capsule_->backdrop()->ColorAt(10, 10), (gui::Color{30, 30, 200, 255}));
  EXPECT_TRUE(WindowShown());
  paint(30, 200, 30);  // changed again, but within 600 ms of the refresh
  Advance(450ms);
  EXPECT_EQ(screen_.Counters().captures, 2);
  Advance(200ms);
  EXPECT_EQ(screen_.Counters().captures, 3);

  // A failing capture: the capsule still shows, without a backdrop, one warning per attempt.
  Advance(3s);
  screen_.SetCaptureFailure(base::Error("capture: getdibits: broken"));
  ShowVolume(20);
  EXPECT_TRUE(WindowShown());
  EXPECT_EQ(capsule_->backdrop(), nullptr);
  EXPECT_EQ(Count("msg=\"osd background: capture failed\" err=\"capture: getdibits: broken\""), 1);
}

// Shows from several action tasks, the pointer operations from a hook thread, the timers on their own
// thread and the window work on this one, all at once (run under ThreadSanitizer in CI).
TEST_F(CapsuleTest, ShowsAndPointerFromManyThreads) {
  std::mutex mu;
  std::deque<std::function<void()>> posted;
  CapsuleDeps deps = SystemCapsuleDeps(app_);
  deps.post_to_gui = [&](std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mu);
    posted.push_back(std::move(fn));
    return true;
  };
  Capsule c(deps);  // the shared timer service: real time, its own thread
  c.Init(logger_);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.reserve(3);
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&c, t] {
      for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) {
          c.Show({Kind::kBrightness, i % 101, false, t == 1});
        } else {
          c.PreviewPercent(i % 101);
        }
      }
    });
  }
  std::thread hook([&] {
    while (!stop.load()) {
      c.SetHover(900, 940);
      (void)c.PointerInsideAt(900, 940);
      (void)c.PercentAt(900, 940);
      c.ClearHover();
      c.SetDragging(true);
      c.SetDragging(false);
    }
  });
  for (auto& th : threads) {
    th.join();
  }
  for (int round = 0; round < 50; ++round) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(mu);
      batch.swap(posted);
    }
    for (auto& fn : batch) {
      fn();
    }
  }
  stop.store(true);
  hook.join();
  EXPECT_TRUE(c.Visible());
  EXPECT_EQ(c.Snapshot().kind, Kind::kBrightness);
  EXPECT_LE(c.Snapshot().percent, 100);
}

// The hook thread reads the rectangle while a show re-places the capsule: every read is one of the
// rectangles written, never parts of two.
TEST(SharedRect, ReadersNeverMixTwoRectangles) {
  const platform::PixelRect a{0, 0, 10, 10};
  const platform::PixelRect b{1000, 2000, 30, 40};
  SharedRect rect;
  rect.Store(a);
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  readers.reserve(2);
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const platform::PixelRect r = rect.Load();
        if (!(r == a) && !(r == b)) {
          mixed.fetch_add(1);
        }
      }
    });
  }
  for (int i = 0; i < 200000; ++i) {
    rect.Store(i % 2 == 0 ? b : a);
  }
  done.store(true);
  for (std::thread& t : readers) {
    t.join();
  }
  EXPECT_EQ(mixed.load(), 0);
}

TEST_F(CapsuleTest, ContentOperations) {
  Start();
  capsule_->Show({Kind::kMute, -1, false, false});
  EXPECT_EQ(capsule_->CurrentKind(), "mute");
  capsule_->Show({Kind::kBrightness, 70, false, true});
  capsule_->PreviewPercent(33);
  EXPECT_EQ(capsule_->Snapshot(), (Content{Kind::kBrightness, 33, false, true}));
  EXPECT_EQ(capsule_->CurrentKind(), "brightness");
  capsule_->Show({Kind::kVolume, 1, false, false});
  EXPECT_EQ(capsule_->CurrentKind(), "volume");
}

}  // namespace
}  // namespace vantrel::osd
