// The notification, launch, open-URL and delay kinds and the debounced toasts, over the headless toolkit
// and the recording shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <thread>

#include "action/delay.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/notify.h"
#include "action/open_url.h"
#include "action/toast.h"
#include "base/log.h"
#include "base/sync.h"
#include "base/tests/wait.h"
#include "gui/app.h"
#include "gui/headless/app_headless.h"
#include "platform/shell.h"

namespace vantrel::action {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the debounce on a clock the test owns: now_ moves only in Elapse, so the time limits are
// exact however slow the machine is. Member order matters: timers_ reads now_, and toasts_ is
// built from app_ and *timers_, so it comes last and is destroyed first, while both still exist.
class Kinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless record is shared by the whole process, so each test has to start from an empty
    // one.
    gui::headless::Reset();
    toasts_.SetEnabled(true);
  }
  // The global switch outlives the test's toasts.
  void TearDown() override { toasts_.SetEnabled(true); }
  const std::shared_ptr<base::Logger> log_ = base::Logger::Default();
  // Returns a copy, so a size taken from it stays put while more notifications arrive.
  static std::vector<gui::Notification> Shown() { return gui::headless::GetRecord().notifications; }
  // Waits for `n` notifications.
  static bool WaitShown(std::size_t n) {
    return base::testing::WaitUntil([&] { return Shown().size() >= n; });
  }
  // Moves the debounce's clock by `d` and runs what came due.
  void Elapse(Clock::duration d) {
    // The clock has to move first: RunDue compares against it, and the other way round a toast due
    // now would stay waiting.
    now_ += d;
    timers_->RunDue();
  }

  Clock::time_point now_{};
  std::shared_ptr<base::TimerService> timers_ = base::TimerService::Manual([this] { return now_; });
  gui::Application app_;
  Toasts toasts_{ApplicationNotifier(app_), *timers_};
};

TEST_F(Kinds, ToastBurstShowsOnlyTheLastAfterTheDebounce) {
  toasts_.NotifyVolume(40, "up", true, log_);
  Elapse(kToastDebounce - 1ms);
  toasts_.NotifyVolume(37, "down", true, log_);  // each one restarts the wait
  Elapse(kToastDebounce - 1ms);
  // Brightness and volume share one pending slot, so this replaces the volume toast instead of
  // queueing behind it.
  toasts_.Schedule("屏幕亮度", "亮度: 55%", true, log_);
  Elapse(kToastDebounce - 1ms);
  // Almost three full waits have passed since the first toast, yet each new one restarted the
  // wait, so none has completed it.
  EXPECT_TRUE(Shown().empty());  // nothing came due, so no toast is on its way
  // This last millisecond reaches the deadline exactly, and a toast due at this very moment must
  // be shown.
  Elapse(1ms);
  ASSERT_TRUE(WaitShown(1));
  Elapse(10 * kToastDebounce);  // no other toast was left waiting
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], (gui::Notification{"屏幕亮度", "亮度: 55%"}));

  toasts_.NotifyVolume(37, "down", true, log_);
  Elapse(kToastDebounce);
  ASSERT_TRUE(WaitShown(2));
  EXPECT_EQ(Shown()[1], (gui::Notification{"音量调节", "音量: 37%"}));
}

TEST_F(Kinds, ToastTexts) {
  struct Case {
    const char* kind;
    gui::Notification want;
  };
  // The mute kinds leave the volume of 10 out of their text. "mute_unknown" says only that mute
  // was toggled, without claiming a state.
  for (const Case& c : {Case{"mute", {"静音", "已静音"}}, Case{"unmute", {"静音", "未静音"}},
                        Case{"mute_unknown", {"静音", "静音已切换"}}}) {
    const std::size_t before = Shown().size();
    toasts_.NotifyVolume(10, c.kind, true, log_);
    Elapse(kToastDebounce);
    ASSERT_TRUE(WaitShown(before + 1)) << c.kind;
    EXPECT_EQ(Shown().back(), c.want);
  }
}

TEST_F(Kinds, ToastSwitchOffDropsThePendingOneForGood) {
  toasts_.NotifyVolume(50, "up", true, log_);
  // Switching off discards the pending toast at once; switching on again must not bring it back.
  toasts_.SetEnabled(false);
  toasts_.SetEnabled(true);
  toasts_.NotifyVolume(50, "up", false, log_);  // the rule's switch is off
  toasts_.SetEnabled(false);
  // A toast asked for while the switch is off is dropped, not kept until it is on again.
  toasts_.NotifyVolume(60, "up", true, log_);  // the global switch is off
  toasts_.SetEnabled(true);
  Elapse(10 * kToastDebounce);  // no toast was left waiting to come due
  EXPECT_TRUE(Shown().empty());
}

// Toasts that go (a program ending) take their pending toast with them, while the timer service they
// scheduled on lives on and serves others.
TEST_F(Kinds, APendingToastGoesWithItsToasts) {
  {
    // Uses the same timer service as the fixture's toasts and leaves the block with a toast
    // pending. Its destructor has to cancel the timer, or the callback would later run on a
    // destroyed object.
    Toasts gone(ApplicationNotifier(app_), *timers_);
    gone.NotifyVolume(40, "up", true, log_);
  }
  Elapse(10 * kToastDebounce);
  toasts_.NotifyVolume(50, "up", true, log_);
  Elapse(kToastDebounce);
  ASSERT_TRUE(WaitShown(1));
  // Comparing the whole list also proves that the 40% toast never appeared.
  EXPECT_EQ(Shown(), (std::vector<gui::Notification>{{"音量调节", "音量: 50%"}}));
}

// The toast fails after NotifyVolume has returned, so there is no caller left to tell; the logger
// passed along with the toast is the only way to report it.
TEST_F(Kinds, ToastFailureIsLoggedAtWarn) {
  auto made = base::NewMemoryLogger();
  const auto& lines = made.second;
  gui::headless::SetNotificationsSupported(false);
  toasts_.NotifyVolume(50, "up", true, made.first);
  Elapse(kToastDebounce);
  EXPECT_TRUE(base::testing::WaitUntil([&] {
    const auto all = lines->Lines();
    return std::any_of(all.begin(), all.end(), [](const std::string& l) {
      return l.find("level=WARN msg=\"volume toast failed\" err=当前环境不支持桌面通知") != std::string::npos;
    });
  }));
}

TEST_F(Kinds, ShowNotificationValidatesAndObeysBothSwitches) {
  // The suppression is logged at DEBUG, so the logger needs this level for the check below to see
  // it.
  base::LevelVar debug(base::Level::kDebug);
  auto [dlogger, dlines] = base::NewMemoryLogger(&debug);
  auto a = NewNotificationAction(dlogger, &toasts_);
  EXPECT_EQ(NotificationKind(dlogger, &toasts_).id, "show_notification");
  EXPECT_EQ(NotificationKind(dlogger, &toasts_).name, "显示通知");
  // An empty text and a title that is not a string both count as missing.
  EXPECT_EQ(a->Validate({{"title", "t"}, {"text", ""}}).error().message(),
            R"(show_notification: missing param "text")");
  EXPECT_EQ(a->Validate({{"title", 5}, {"text", "x"}}).error().message(),
            R"(show_notification: missing param "title")");
  EXPECT_TRUE(a->Validate({{"title", "t"}, {"text", "x"}}).ok());

  const config::Params p{{"title", "你好"}, {"text", "世界"}};
  // The rule's switch travels in the context. A suppressed notification is a success, not an
  // error, so the run it belongs to goes on.
  ASSERT_TRUE(a->Execute(WithRuleNotify(base::Context::Background(), false), p).ok());
  EXPECT_TRUE(Shown().empty());
  ASSERT_FALSE(dlines->Lines().empty());
  EXPECT_NE(dlines->Lines().back().find(
                "level=DEBUG msg=\"show_notification suppressed by notify switch\" action=show_notification"),
            std::string::npos);

  ASSERT_TRUE(a->Execute(base::Context::Background(), p).ok());
  // The manual clock has not moved since Execute, so a debounced notification would still be
  // waiting here.
  ASSERT_EQ(Shown().size(), 1u);  // directly, without the debounce
  EXPECT_EQ(Shown()[0], (gui::Notification{"你好", "世界"}));

  gui::headless::SetNotificationsSupported(false);
  // Unlike the debounced toast, which can only log, this action hands the failure back to its
  // caller.
  EXPECT_EQ(a->Execute(base::Context::Background(), p).error().message(),
            "show_notification: 当前环境不支持桌面通知");
}

TEST_F(Kinds, NotificationThatNeverAnswersEndsWithTheRunsContext) {
  // Shared ownership, because the blocked backend call outlasts Execute and still needs the object
  // after the action has given up on it.
  auto release = std::make_shared<base::OneShot>();
  Toasts silent({[] { return true; },
                 [release](const gui::Notification&) {
                   release->Wait();
                   return base::Status();
                 }},
                *timers_);
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), 150ms);
  const auto start = Clock::now();
  const base::Status st = NewNotificationAction(log_, &silent)->Execute(ctx, {{"title", "a"}, {"text", "b"}});
  // The context ends after 150 ms; the wide margin allows for a slow machine and still catches an
  // action that waits for the backend.
  EXPECT_LT(Clock::now() - start, 2s);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "show_notification: notification not answered: context deadline exceeded");
  EXPECT_TRUE(st.error().Is(base::kDeadlineExceeded));
  // Lets the backend call that is still blocked finish; otherwise it would wait for ever.
  release->Fire();
  cancel();

  // An exception from the backend must come back as an error status and not escape from the call.
  Toasts throwing({[] { return true; },
                   [](const gui::Notification&) -> base::Status { throw std::runtime_error("boom"); }},
                  *timers_);
  EXPECT_EQ(throwing.NotifyDesktop(base::Context::Background(), "a", "b").error().message(),
            "notification backend unavailable: boom");
}

TEST(LaunchAction, PathChecks) {
  struct Case {
    const char* path;
    bool absolute;
  };
  // Only the start of the path counts: a letter and a colon, or two backslashes. Forward slashes
  // do not make a share, a single leading backslash lacks the drive, and a digit is no drive
  // letter.
  for (const Case& c :
       {Case{R"(C:\Windows\notepad.exe)", true}, Case{"z:x", true}, Case{R"(\\srv\share\a.exe)", true},
        Case{"notepad.exe", false}, Case{R"(\Windows\a.exe)", false}, Case{"/usr/bin/a", false},
        Case{"//srv/share/a.exe", false}, Case{"C", false}, Case{"1:x", false}}) {
    EXPECT_EQ(IsAbsoluteWindowsPath(c.path), c.absolute) << c.path;
  }
  auto a = NewLaunchAction(nullptr);  // validating needs no shell
  EXPECT_EQ(a->Validate({}).error().message(), R"(launch_application: missing param "path")");
  EXPECT_EQ(a->Validate({{"path", "notepad.exe"}}).error().message(),
            R"(launch_application: path must be absolute: "notepad.exe")");
  const std::string missing = R"(\\nowhere\share\missing.exe)";
  const base::Status st = a->Validate({{"path", missing}});
  const std::string msg = st.error().message();
  // The message quotes the path with each backslash doubled. rfind with position 0 tests for a
  // prefix, leaving out the system's own text, which varies.
  EXPECT_EQ(msg.rfind(R"(launch_application: "\\\\nowhere\\share\\missing.exe": )", 0), 0u) << msg;
  // One error answers to both kinds: the action's own and the general "does not exist".
  EXPECT_TRUE(st.error().Is(kLaunchPathUnreachable));
  EXPECT_TRUE(st.error().Is(base::kNotExist));  // the user is told the program is missing
}

TEST(LaunchAction, ExecuteGoesToTheShellAndMissingFilesGiveCode2) {
  // A real, empty file: the recording shell accepts this path while the file exists and answers
  // code 2 once it has been removed.
  const std::string exe = (std::filesystem::temp_directory_path() / "vantrel-launch-probe").string();
  std::FILE* f = std::fopen(exe.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  platform::RecordingShellLauncher shell;
  ASSERT_TRUE(
      NewLaunchAction(&shell)->Execute(base::Context::Background(), {{"path", exe}, {"args", "a b"}}).ok());
  EXPECT_EQ(shell.Requests(), (std::vector<platform::ShellOpenRequest>{{exe, "a b"}}));
  std::filesystem::remove(exe);
  EXPECT_EQ(platform::OpenPath(shell, exe).error().message(), "shell execute \"" + exe + "\" failed: code 2");
  // The explicit length of 3 keeps the NUL inside the string; built from the bare literal it would
  // end after "x". Such text is refused, as a NUL would cut it short in a C-style call.
  EXPECT_EQ(platform::OpenPathWithArgs(shell, "a", std::string("x\0y", 3)).error().message(),
            R"(shell execute "a": invalid argument: text contains a NUL character)");
}

TEST(OpenURLAction, ValidateTable) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: accepted
  };
  // The scheme is compared without regard to case. "example.com" parses and is then refused for
  // its empty scheme, whereas "://example.com" already fails to parse, hence the two different
  // messages.
  const Case cases[] = {
      {"https://example.com/path?q=1&r=2#frag", nullptr},
      {"HTTP://Example.com", nullptr},
      {"http://[::1]:8080/x", nullptr},
      {"", R"(open_url: missing param "url")"},
      {"ftp://example.com/file", R"(open_url: unsupported scheme "ftp" (want http/https))"},
      {"example.com", R"(open_url: unsupported scheme "" (want http/https))"},
      {"mailto:someone@example.com", R"(open_url: unsupported scheme "mailto" (want http/https))"},
      {"://example.com", "open_url: invalid url: missing protocol scheme"},
      {"http://exa mple.com", R"(open_url: invalid url: invalid character " " in host name)"},
      {"http://example.com:80a/", R"(open_url: invalid url: invalid port ":80a" after host)"},
      {"http://example.com/%zz", R"(open_url: invalid url: invalid URL escape "%zz")"},
      {"http://example.com/\n", "open_url: invalid url: invalid control character in URL"},
  };
  auto a = NewOpenURLAction();
  for (const Case& c : cases) {
    const base::Status st = a->Validate({{"url", c.url}});
    if (c.error) {
      ASSERT_FALSE(st.ok()) << c.url;
      EXPECT_EQ(st.error().message(), c.error);
    } else {
      EXPECT_TRUE(st.ok()) << c.url << ": " << st.error().message();
    }
  }
}

TEST(OpenURLAction, ExecuteOpensThroughTheToolkit) {
  // This test does not use the fixture, so it clears the shared record itself, and again at the
  // end so the forced refusal does not reach later tests.
  gui::headless::Reset();
  auto a = NewOpenURLAction();
  ASSERT_TRUE(a->Execute(base::Context::Background(), {{"url", "https://example.com/a?b=c"}}).ok());
  EXPECT_EQ(gui::headless::GetRecord().opened_links, std::vector<std::string>{"https://example.com/a?b=c"});
  gui::headless::SetOpenExternalResult(base::Error("refused"));
  // The toolkit's error comes through unchanged, without the "open_url:" prefix that validation
  // errors carry.
  EXPECT_EQ(a->Execute(base::Context::Background(), {{"url", "https://x"}}).error().message(), "refused");
  gui::headless::Reset();
}

TEST(DelayAction, WaitsOrEndsWithTheContext) {
  auto a = NewDelayAction();
  EXPECT_EQ(a->Validate({{"ms", -1}}).error().message(), "delay: ms must be >= 0");
  EXPECT_TRUE(a->Validate({}).ok());

  auto t0 = Clock::now();
  ASSERT_TRUE(a->Execute(base::Context::Background(), {{"ms", 0}}).ok());
  EXPECT_LT(Clock::now() - t0, 50ms);

  t0 = Clock::now();
  // The number may be held as a floating-point value as well as an integer, and the action takes
  // both.
  ASSERT_TRUE(a->Execute(base::Context::Background(), {{"ms", 120.0}}).ok());
  EXPECT_GE(Clock::now() - t0, 120ms);

  auto [ctx, cancel] = base::Context::WithCancel(base::Context::Background());
  // Cancels from another thread about 80 ms in, while Execute is blocked in its 5000 ms wait.
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(80ms);
    c();
  });
  t0 = Clock::now();
  const base::Status st = a->Execute(ctx, {{"ms", 5000}});
  // Join before any ASSERT: a failing one returns from the test, and destroying a thread that is
  // still joinable ends the program.
  canceller.join();
  EXPECT_LT(Clock::now() - t0, 5000ms);  // ended by the cancel, not by its own time
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "context canceled");

  auto [dctx, dcancel] = base::Context::WithTimeout(base::Context::Background(), 60ms);
  // Running out of time and being cancelled must stay distinguishable, so this checks the
  // deadline's own kind.
  EXPECT_TRUE(a->Execute(dctx, {{"ms", 5000}}).error().Is(base::kDeadlineExceeded));
  dcancel();

  // Any "ms" a file can hold waits for the context; none overflows on the way to the clock's ticks.
  auto [done, cancel_done] = base::Context::WithCancel(base::Context::Background());
  // Cancelled before the runs, so even an endless wait returns at once.
  cancel_done();
  // The first two fit 64 bits as milliseconds but not as nanoseconds: 9.0e15 ms is 9.0e21 ns, and
  // the limit is about 9.2e18. 1e300 does not fit even as milliseconds. A wait that wrapped to a
  // negative time could end at once with success, which the ASSERT below would catch.
  for (const config::Params& p : {config::Params{{"ms", std::numeric_limits<std::int64_t>::max()}},
                                  config::Params{{"ms", 9.0e15}}, config::Params{{"ms", 1e300}}}) {
    const base::Status huge = a->Execute(done, p);
    ASSERT_FALSE(huge.ok()) << p.at("ms");
    EXPECT_EQ(huge.error().message(), "context canceled");
  }
}

}  // namespace
}  // namespace vantrel::action
