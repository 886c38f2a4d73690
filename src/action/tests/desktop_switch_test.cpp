/*
 * Runs the desktop-switch action over a fake shell, a recording key sink, a fake foreground probe
 * and a sleep function that only notes its durations. A run goes from the action into
 * VirtualDesktops, which either moves the fake shell's current desktop or sends key batches, and
 * the tests read whichever of the two was touched. When COM fails, the log shows the fallback to
 * Task View and how often it was reported. The alternation lives in the one action a fixture
 * builds, so the order of runs within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action/desktop_switch.h"
#include "platform/fake_vdesktop.h"

namespace vantrel::action {
namespace {

using platform::FakeDesktopShell;
using platform::KeyEvent;
using std::chrono::milliseconds;
using State = FakeDesktopShell::State;

// Members are built in declaration order and later ones refer to earlier ones: desktops takes the
// shell, keys and probe, and action takes desktops and the logger. Keep that order when adding a
// member.
struct SwitchFixture : ::testing::Test {
  FakeDesktopShell shell;
  platform::RecordingKeySink keys;
  platform::FakeForegroundProbe foreground;
  std::vector<milliseconds> sleeps;
  platform::VirtualDesktops desktops{shell, keys, foreground,
                                     [this](milliseconds d) { sleeps.push_back(d); }};
  // Debug level lets the tests see the repeats that are logged below WARN.
  base::LevelVar level{base::Level::kDebug};
  std::pair<std::shared_ptr<base::Logger>, base::MemorySink*> logged = base::NewMemoryLogger(&level);
  base::MemorySink* log = logged.second;
  std::shared_ptr<Action> action = NewSwitchDesktopAction(desktops, logged.first);

  // Three desktops with index 1 current: there is a neighbour on both sides, so a first step
  // either way does not wrap.
  void SetUp() override {
    shell.Edit([](State& s) { FakeDesktopShell::Desktops(s, 3, 1); });
  }
  // Goes straight to Execute without Validate, so a test can also pass a mode that validation
  // refuses.
  base::Status Run(const config::Params& p) { return action->Execute(base::Context::Background(), p); }
  // Cuts each line at "level=" so that what precedes it does not enter the comparison. A line
  // without that text would make substr throw.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& l : log->Lines()) {
      out.push_back(l.substr(l.find("level=")));
    }
    return out;
  }
  // The three key groups flattened into one list, to compare with keys.Events(); comparing with
  // Batches() needs them kept apart.
  std::vector<KeyEvent> TaskView(int dir) const {
    std::vector<KeyEvent> all = platform::TaskViewOpenKeys();
    for (const auto& k : platform::ArrowKeys(dir)) {
      all.push_back(k);
    }
    for (const auto& k : platform::EnterKeys()) {
      all.push_back(k);
    }
    return all;
  }
};

TEST_F(SwitchFixture, TheKindHandsOutOneInstanceAndValidates) {
  // The kind must hand out this very object: a new action for each rule would bring its own
  // alternation, and each would start to the right again.
  const Kind kind = SwitchDesktopKind(action);
  EXPECT_EQ(kind.make().get(), action.get());
  EXPECT_EQ(kind.make().get(), kind.make().get());
  const auto a = kind.make();
  struct Case {
    config::Params params;
    const char* error;
  };
  // Matching is case-sensitive, a value that is not a string reads as "" just like a missing one,
  // and a delay of 0 is the lowest accepted. An empty error means the parameters pass.
  for (const Case& c : std::vector<Case>{
           {{{"mode", "alternate"}}, ""},
           {{{"mode", "right"}, {"method", "hotkey"}, {"taskview_delay_ms", 0}}, ""},
           {{{"mode", "Left"}}, "switch_virtual_desktop: invalid mode \"Left\" (want alternate|left|right)"},
           {{{"mode", 1}}, "switch_virtual_desktop: invalid mode \"\" (want alternate|left|right)"},
           {{}, "switch_virtual_desktop: invalid mode \"\" (want alternate|left|right)"},
           {{{"mode", "left"}, {"method", "TaskView"}},
            "switch_virtual_desktop: invalid method \"TaskView\" (want com|taskview|hotkey)"},
           {{{"mode", "left"}, {"taskview_delay_ms", -1}},
            "switch_virtual_desktop: taskview_delay_ms must be >= 0"},
       }) {
    const base::Status st = a->Validate(c.params);
    EXPECT_EQ(st.ok() ? "" : st.error().message(), c.error);
  }
  EXPECT_EQ(kind.params.size(), 3u);
  EXPECT_EQ(kind.name, "切换虚拟桌面");
}

TEST_F(SwitchFixture, AlternationIsSharedAndStartsToTheRight) {
  // Two rules with their own parameter maps share the one state.
  ASSERT_TRUE(Run({{"mode", "alternate"}}).ok());
  ASSERT_TRUE(Run({{"mode", "alternate"}, {"method", "com"}}).ok());
  ASSERT_TRUE(Run({{"mode", "Left"}}).ok());  // not a known mode: alternates
  // From index 1: right to 2, left back to 1, right to 2 again.
  EXPECT_EQ(shell.Get().switched_to, (std::vector<int>{2, 1, 2}));
  // Fixed directions leave the alternation alone; right of the last desktop wraps to the first.
  ASSERT_TRUE(Run({{"mode", "right"}}).ok());
  EXPECT_EQ(shell.Get().switched_to.back(), 0);
  // Three alternations went right, left, right, so this fourth goes left. Had the fixed "right"
  // used up a turn, it would go right, from 0 to 1.
  ASSERT_TRUE(Run({{"mode", "alternate"}}).ok());
  EXPECT_EQ(shell.Get().switched_to.back(), 2);  // left of the first wraps to the last
  EXPECT_TRUE(keys.Batches().empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(SwitchFixture, OneDesktopFailsWithoutKeys) {
  shell.Edit([](State& s) { FakeDesktopShell::Desktops(s, 1, 0); });
  // The methods that only send keys are refused on the count as well, before anything is injected.
  for (const char* method : {"hotkey", "taskview", "com"}) {
    SCOPED_TRACE(method);
    const base::Status st = Run({{"mode", "left"}, {"method", method}});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "switch desktop: at least two virtual desktops required (found 1)");
    EXPECT_TRUE(st.error().Is(platform::kTooFewDesktops));
  }
  EXPECT_TRUE(keys.Batches().empty());
}

TEST_F(SwitchFixture, KeyMethodsGoOnWhenTheCountFails) {
  // An empty layout makes the count itself fail. An unknown count is not "too few", and the key
  // methods can work without the manager, so they carry on.
  shell.Edit([](State& s) { s.layout = ""; });
  ASSERT_TRUE(Run({{"mode", "left"}, {"method", "hotkey"}}).ok());
  EXPECT_EQ(keys.Events(), platform::DesktopHotkeyKeys(-1));
  keys.Clear();
  ASSERT_TRUE(Run({{"mode", "right"}, {"method", "taskview"}}).ok());
  EXPECT_EQ(keys.Events(), TaskView(1));
  // Both sleeps belong to the Task View run: 400 ms by default after Windows+Tab and 50 ms after
  // the arrow. The hotkey run adds none.
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(400), milliseconds(50)}));
}

// A manager of neither layout (or with none): Task View, with the COM failure recorded once.
TEST_F(SwitchFixture, FallbackToTaskViewIsRecordedOnce) {
  shell.Edit([](State& s) { s.layout = ""; });
  ASSERT_TRUE(Run({{"mode", "right"}, {"taskview_delay_ms", 250}}).ok());
  EXPECT_EQ(keys.Batches(),
            (std::vector<std::vector<KeyEvent>>{platform::TaskViewOpenKeys(), platform::ArrowKeys(1),
                                                platform::EnterKeys()}));
  // taskview_delay_ms replaces only the first pause; the 50 ms one stays.
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(250), milliseconds(50)}));
  ASSERT_TRUE(Run({{"mode", "left"}}).ok());
  // The second failure is still logged, but at DEBUG, so at a higher log level it shows once.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "level=WARN msg=\"virtual desktop COM failed, falling back to task view\" "
                         "err=\"query virtual desktop manager: hr=0x80004002\"\n",
                         "level=DEBUG msg=\"virtual desktop COM failed, falling back to task view\" "
                         "err=\"query virtual desktop manager: hr=0x80004002\"\n"}));
}

// Under Wine the shell's class is not registered: it is asked once, then every switch goes to Task View.
TEST_F(SwitchFixture, AShellWithoutTheServiceIsAskedOnce) {
  shell.Edit([](State& s) { s.create_hr = platform::kClassNotRegistered; });
  ASSERT_TRUE(Run({{"mode", "right"}}).ok());
  ASSERT_TRUE(Run({{"mode", "left"}}).ok());
  ASSERT_TRUE(Run({{"mode", "right"}}).ok());
  // Three switches, one attempt to create the shell object: this particular failure is remembered,
  // and later runs skip COM without logging it again.
  EXPECT_EQ(shell.Get().creates, 1);
  EXPECT_EQ(keys.Batches().size(), 9u);  // Task View, arrow and Enter each time
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("level=WARN"), std::string::npos);
}

TEST_F(SwitchFixture, ComFailingMidwayFallsBack) {
  // The last desktop has no right neighbour; the list then fails: Task View takes over.
  shell.Edit([](State& s) {
    // Index 2 of 3 is the last, so going right has to wrap to desktop 0, the very one that cannot
    // be read.
    FakeDesktopShell::Desktops(s, 3, 2);
    s.unreadable = {0};
  });
  ASSERT_TRUE(Run({{"mode", "right"}}).ok());
  EXPECT_TRUE(shell.Get().switched_to.empty());
  EXPECT_EQ(keys.Events(), TaskView(1));
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("err=\"IObjectArray.GetAt(0): hr=0x80004005\""), std::string::npos);
  // The early exit must still leave none of the fake's objects counted as alive.
  EXPECT_EQ(shell.Get().alive, 0);
}

TEST_F(SwitchFixture, FallbackStopsAfterWinTabWhenTaskViewIsNotInFront) {
  shell.Edit([](State& s) { s.create_hr = platform::kClassNotRegistered; });
  // Both pids are 100, so the process alone would pass as the shell; the window class is what
  // stops the sequence.
  foreground.Set({100, 100, "CabinetWClass"});  // a File Explorer window: the shell's process, not Task View
  const base::Status st = Run({{"mode", "right"}});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "switch desktop via task view: task view not in front (foreground pid 100, class "
            "\"CabinetWClass\", shell pid 100)");
  // The arrow and Enter are held back, as they would land in the window that is really in front.
  EXPECT_EQ(keys.Events(), platform::TaskViewOpenKeys());
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("err=\"create ImmersiveShell: hr=0x80040154\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel::action
