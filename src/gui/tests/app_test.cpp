/*
 * Exercises the application object against the headless backend, which stands in for the system
 * and records what it was asked to do. Some tests call Run on their own thread; others use a
 * RunningApp, whose loop thread is the GUI thread, and reach it through Post and Sync. Plain
 * variables filled by callbacks there are read only after the loop has ended or a Sync or OneShot
 * wait has returned, which is why they need no lock.
 */
#include "gui/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "base/sync.h"
#include "gui/dialog.h"
#include "gui/headless/app_headless.h"
#include "gui/link.h"
#include "gui/tests/app_test_util.h"

namespace vantrel::gui {
namespace {

using testing::RunningApp;

// The headless settings live outside any Application, so they are reset before each test;
// otherwise a forced failure or a dark system theme would carry over into the next one.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::Reset(); }
};

TEST_F(AppTest, ReadyFunctionsRunFirstThenPostedFunctionsInOrderOnTheGuiThread) {
  Application app;
  std::vector<std::string> order;
  std::vector<bool> on_gui;
  app.Post([&] {
    order.push_back("post1");
    on_gui.push_back(app.IsGuiThread());
  });
  app.WhenReady([&] {
    order.push_back("ready");
    on_gui.push_back(app.IsGuiThread());
    app.WhenReady([&] { order.push_back("late-ready"); });  // already ready: posted
  });
  // By the time this runs, "late-ready" is already queued behind it, having been posted during the
  // ready step. Quit therefore still lets it run, and it comes last in the expected order.
  app.Post([&] {
    order.push_back("post2");
    app.Quit();
  });
  ASSERT_TRUE(app.Run().ok());
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "post1", "post2", "late-ready"}));
  // Only "ready" and "post1" record their thread, hence two entries for four functions.
  EXPECT_EQ(on_gui, (std::vector<bool>{true, true}));
  // Run has returned, so even the thread that ran the loop no longer counts as the GUI thread.
  EXPECT_FALSE(app.IsGuiThread());
}

TEST_F(AppTest, PostsFromManyThreadsKeepEachThreadsOrderAndNoneIsLost) {
  constexpr int kThreads = 8;
  constexpr int kPosts = 3000;
  RunningApp r;
  std::vector<std::pair<int, int>> seen;  // only touched on the GUI thread
  std::atomic<int> wrong_thread{0};
  {
    // The jthreads join at the end of this inner scope, so all 24000 posts are queued before Stop
    // posts its quit.
    std::vector<std::jthread> producers;
    producers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&, t] {
        for (int i = 0; i < kPosts; ++i) {
          ASSERT_TRUE(r.app.Post([&, t, i] {
            if (std::this_thread::get_id() != r.gui_thread()) ++wrong_thread;
            seen.emplace_back(t, i);
          }));
        }
      });
    }
  }
  ASSERT_TRUE(r.Stop().ok());  // the quit is posted after every producer finished
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPosts));
  // next[t] is the number expected next from thread t. Threads may interleave freely: (0,0),
  // (1,0), (0,1) passes, while (0,1) ahead of (0,0) fails at once.
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : seen) {
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  EXPECT_EQ(wrong_thread.load(), 0);
}

TEST_F(AppTest, QuitRunsListenersOnceThenDropsWhatIsLeft) {
  std::atomic<int> quits{0};
  // The posted function below takes over the only strong reference, so `watch` expires exactly
  // when that function is destroyed. This shows that the queue lets go of it while the Application
  // still exists.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  bool late_ran = false;
  RunningApp r([&](Application& app) {
    app.OnQuit([&] {
      ++quits;
      // Posted during the quit: never runs, and is destroyed with the queue.
      app.Post([&late_ran, t = std::move(token)] { late_ran = true; });
    });
  });
  // Two threads ask to quit at about the same time; the listener must still be called once.
  std::jthread a([&] { r.app.Quit(); });
  std::jthread b([&] { r.app.Quit(); });
  a.join();
  b.join();
  // Join rather than Stop, because Stop would add a Quit of its own and hide a loop that the two
  // calls above failed to end.
  ASSERT_TRUE(r.Join().ok());
  EXPECT_EQ(quits.load(), 1);
  EXPECT_FALSE(late_ran);
  EXPECT_TRUE(watch.expired());
  // A refused Post returns false, and RunningApp::Sync relies on that to avoid waiting for a
  // function that will never run.
  EXPECT_FALSE(r.app.Post([] {}));
  base::Status again = r.app.Run();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "main loop already ran");
}

TEST_F(AppTest, LastWindowClosingQuitsOnlyWithoutAListener) {
  for (bool with_listener : {true, false}) {
    SCOPED_TRACE(with_listener);
    std::atomic<int> closed{0};
    std::atomic<bool> quit{false};
    RunningApp r([&](Application& app) {
      if (with_listener) {
        app.OnAllWindowsClosed([&] { ++closed; });
      }
      app.OnQuit([&] { quit = true; });
    });
    // Two windows opened and one closed leaves one open, so neither the listener nor the quit may
    // fire yet.
    r.Sync([&] {
      r.app.WindowOpened();
      r.app.WindowOpened();
      r.app.WindowClosed();
    });
    r.Sync([] {});
    EXPECT_EQ(closed.load(), 0);
    EXPECT_FALSE(quit.load());
    r.Sync([&] { r.app.WindowClosed(); });
    // Sync also returns when the quitting loop drops or refuses its function, so the round without
    // a listener cannot hang here.
    r.Sync([] {});  // a quit, when there is one, was posted before this
    EXPECT_EQ(closed.load(), with_listener ? 1 : 0);
    EXPECT_EQ(quit.load(), !with_listener);
  }
}

TEST_F(AppTest, SecondInstanceHandsOverItsCommandLineToTheFirst) {
  // Fired last in the listener, after `received` and `on_gui` are written, so the test thread may
  // read both once the wait succeeds.
  base::OneShot got;
  SecondInstance received;
  bool on_gui = false;
  RunningApp first([&](Application& app) {
    app.SetName("handover-test");
    ASSERT_TRUE(app.RequestSingleInstanceLock());
    app.OnSecondInstance([&](const SecondInstance& si) {
      received = si;
      on_gui = app.IsGuiThread();
      got.Fire();
    });
  });
  EXPECT_TRUE(first.app.RequestSingleInstanceLock());  // asking again keeps it

  Application second;
  second.SetName("handover-test");
  // The marker must not arrive at the first instance, while the trailing empty string must survive
  // as an argument of its own.
  second.SetCommandLine({"--opened-at-login", "hello", "with space", ""});
  EXPECT_FALSE(second.RequestSingleInstanceLock());
  ASSERT_TRUE(got.WaitFor(std::chrono::seconds(5)));
  EXPECT_EQ(received.args, (std::vector<std::string>{"hello", "with space", ""}));
  EXPECT_EQ(received.working_dir, std::filesystem::current_path().string());
  EXPECT_TRUE(on_gui);
  EXPECT_FALSE(second.HasSingleInstanceLock());

  Application other;  // another application has a lock of its own
  other.SetName("handover-test-other");
  EXPECT_TRUE(other.RequestSingleInstanceLock());

  // `first` is still in scope here, so the third instance gets the lock because the loop ended and
  // not because the object was destroyed.
  ASSERT_TRUE(first.Stop().ok());  // the lock goes with the main loop
  Application third;
  third.SetName("handover-test");
  EXPECT_TRUE(third.RequestSingleInstanceLock());
}

TEST_F(AppTest, LockIsNamedByTheIdentifierWhenThereIsOne) {
  Application a;
  a.SetName("same-name");
  a.SetIdentifier("com.example.one");
  ASSERT_TRUE(a.RequestSingleInstanceLock());
  Application b;
  b.SetName("same-name");
  b.SetIdentifier("com.example.two");
  EXPECT_TRUE(b.RequestSingleInstanceLock());
  // The key comes from the identifier alone, so the differing name "x" still leads to the lock `a`
  // holds. Nobody holds "nobody", and the hand-over reports that with false.
  EXPECT_TRUE(headless::HandOverSecondInstance(SingleInstanceKey("x", "com.example.one"), {{"a"}, "/"}));
  EXPECT_FALSE(headless::HandOverSecondInstance("nobody", {}));
}

// The marker counts only as a whole argument, at any position. Variants with a value or a single
// dash stay in the list and do not set the flag.
TEST_F(AppTest, CommandLineLosesTheLoginMarker) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
    bool at_login;
  };
  const Case cases[] = {
      {{}, {}, false},
      {{"--opened-at-login"}, {}, true},
      {{"-v", "--opened-at-login", "x"}, {"-v", "x"}, true},
      {{"--opened-at-login=1", "-opened-at-login"}, {"--opened-at-login=1", "-opened-at-login"}, false},
  };
  for (const Case& c : cases) {
    Application app;
    app.SetCommandLine(c.in);
    EXPECT_EQ(app.Args(), c.out);
    EXPECT_EQ(app.OpenedAtLogin(), c.at_login);
  }
}

TEST_F(AppTest, ThemeListenersHearOnlyChangesOfTheEffectiveValue) {
  std::vector<bool> heard;
  RunningApp r([&](Application& app) { app.OnThemeUpdated([&](bool dark) { heard.push_back(dark); }); });
  // An empty Sync returns after everything posted before it has run, so pending theme calls have
  // reached `heard` by then.
  auto settle = [&] { r.Sync([] {}); };
  EXPECT_FALSE(r.app.ShouldUseDarkColors());
  headless::SetSystemDark(true);  // system source follows
  settle();
  EXPECT_TRUE(r.app.ShouldUseDarkColors());
  r.app.SetThemeSource(ParseThemeSource("light"));
  headless::SetSystemDark(false);  // no change under "light"
  headless::SetSystemDark(true);
  r.app.SetThemeSource(ParseThemeSource("dark"));
  r.app.SetThemeSource(ParseThemeSource("dark"));
  r.app.SetThemeSource(ParseThemeSource("anything"));  // system, which is dark: no change
  headless::SetSystemDark(false);
  settle();
  // Traced through: system dark gives true, "light" gives false, "dark" gives true, and the last
  // system change to light gives false. The steps in between leave the effective value as it was
  // and add nothing.
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(r.app.GetThemeSource(), ThemeSource::kSystem);
  EXPECT_EQ(ThemeSourceName(ParseThemeSource("light")), "light");
}

// Writes "name.event" into a log owned by the test. The pointer is not owning, so the log has to
// be declared before the Application that keeps the plugin.
class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  std::string Name() const override { return name_; }
  void OnReady(Application&) override { log_->push_back(name_ + ".ready"); }
  void OnQuit(Application&) override { log_->push_back(name_ + ".quit"); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_F(AppTest, PluginsAreToldOfReadyAndQuit) {
  std::vector<std::string> log;
  Application app;
  ASSERT_TRUE(app.RegisterPlugin(std::make_shared<RecordingPlugin>("updater", &log)).ok());
  base::Status dup = app.RegisterPlugin(std::make_shared<RecordingPlugin>("updater", &log));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message(), "register plugin \"updater\": already registered");
  EXPECT_FALSE(app.RegisterPlugin(nullptr).ok());
  app.OnQuit([&] { log.push_back("listener.quit"); });
  app.WhenReady([&] {
    // Registered while the ready functions run, this plugin must still hear of ready, and later of
    // quit like the one registered up front.
    ASSERT_TRUE(app.RegisterPlugin(std::make_shared<RecordingPlugin>("late", &log)).ok());
    app.Quit();
  });
  ASSERT_TRUE(app.Run().ok());
  // Quit reaches the listeners first and then the plugins in the order they were registered.
  EXPECT_EQ(log, (std::vector<std::string>{"updater.ready", "late.ready", "listener.quit", "updater.quit",
                                           "late.quit"}));
  EXPECT_NE(app.FindPlugin("late"), nullptr);
  EXPECT_EQ(app.FindPlugin("none"), nullptr);
}

TEST_F(AppTest, IdentityDefaultsAndOverrides) {
  Application app;
  EXPECT_EQ(app.Version(), "");  // no packaging metadata natively
  headless::SetPackagingVersion("0.2.2");
  EXPECT_EQ(app.Version(), "0.2.2");
  app.SetVersion("1.0.0");
  EXPECT_EQ(app.Version(), "1.0.0");

  EXPECT_EQ(app.Name(), "gui_app_tests");  // the executable's name
  app.SetName("Vantrel");
  // The environment belongs to the whole process, so the variable is removed again below. The path
  // is this folder plus the application name, whereas an explicit user data path is used as given.
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1), 0);
  EXPECT_EQ(app.UserDataPath(), "/tmp/cfg/Vantrel");
  unsetenv("XDG_CONFIG_HOME");
  app.SetUserDataPath("/data/v");
  EXPECT_EQ(app.UserDataPath(), "/data/v");
}

TEST_F(AppTest, NotificationsReportTheSystemsAnswer) {
  Application app;
  ASSERT_TRUE(app.ShowNotification({"t1", "b1"}).ok());

  headless::SetNotificationResult(base::Error("balloon refused"));
  base::Status failed = app.ShowNotification({"t2", "b2"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "show notification: balloon refused");

  headless::SetNotificationsSupported(false);
  EXPECT_FALSE(app.NotificationsSupported());
  base::Status unsupported = app.ShowNotification({"t3", "b3"});
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(unsupported.error().message(), "show notification: notifications are not supported");

  // Only the first notification was shown; the refused one and the unsupported one must leave no
  // entry.
  EXPECT_EQ(headless::GetRecord().notifications, (std::vector<Notification>{{"t1", "b1"}}));
}

TEST_F(AppTest, OpenExternalAcceptsOnlyUrlsAndReportsFailures) {
  struct Case {
    std::string url;
    std::string error;  // empty: accepted
  };
  // "C:" looks like a scheme but is refused, and "1http" fails because a scheme has to start with
  // a letter. The expected errors are raw strings, so the doubled backslashes are really in the
  // message: the address is quoted with escapes.
  const Case cases[] = {
      {"https://example.com/path?q=1", ""},
      {"mailto:someone@example.com", ""},
      {"C:\\Windows\\notepad.exe", R"(open external "C:\\Windows\\notepad.exe": not a URL)"},
      {"notepad", R"(open external "notepad": not a URL)"},
      {"", R"(open external "": not a URL)"},
      {"1http://x", R"(open external "1http://x": not a URL)"},
  };
  for (const Case& c : cases) {
    base::Status st = OpenExternal(c.url);
    EXPECT_EQ(st.ok() ? "" : st.error().message(), c.error) << c.url;
  }
  headless::SetOpenExternalResult(base::Error("open external \"https://x.test\" failed: code 2"));
  base::Status st = OpenExternal("https://x.test");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "open external \"https://x.test\" failed: code 2");
  // The forced failure above leaves no entry, so just the two accepted addresses are listed.
  EXPECT_EQ(headless::GetRecord().opened_links,
            (std::vector<std::string>{"https://example.com/path?q=1", "mailto:someone@example.com"}));
}

TEST_F(AppTest, ErrorDialogsAreRecorded) {
  // No Application exists here: the error box has to work without one, and the Chinese text has to
  // come through unchanged.
  ShowErrorBox("Vantrel", "托盘图标创建失败：boom");
  EXPECT_EQ(headless::GetRecord().error_dialogs,
            (std::vector<headless::ErrorDialog>{{"Vantrel", "托盘图标创建失败：boom"}}));
}

}  // namespace
}  // namespace vantrel::gui
