/*
 * Drives the virtual desktop code against fakes: a shell whose desktops and failures a test edits,
 * a sink that records key batches, and a probe that says which window is in front. The tests cover
 * the three ways to switch, through the shell's manager, through Task View and by hotkey, and the
 * helpers they share. Each arranges the fakes, makes a call and compares the exact error text, key
 * batches, pauses or desktop switched to. The fake shell also counts its live objects, which shows
 * whether everything was released on success and on failure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/fake_vdesktop.h"
#include "platform/vdesktop.h"

namespace vantrel::platform {
namespace {

using std::chrono::milliseconds;
using State = FakeDesktopShell::State;

// `desktops` takes the members above it by reference and its sleeper writes to `sleeps`, so it
// must stay last: it is then built after them and destroyed before them. Pauses are recorded
// instead of waited for, which keeps the tests quick and lets them compare exact durations.
struct DesktopFixture : ::testing::Test {
  FakeDesktopShell shell;
  RecordingKeySink keys;
  FakeForegroundProbe foreground;
  std::vector<milliseconds> sleeps;
  VirtualDesktops desktops{shell, keys, foreground, [this](milliseconds d) { sleeps.push_back(d); }};
};

// The step may be larger than the count. From 0 by -7 among 3, the remainder is -1, which wraps to
// 2; from 0 by 5 it is 2 directly.
TEST(DesktopIndex, WrapsAtBothEnds) {
  struct Case {
    int n, dir, count, want;
  };
  for (const Case& c : {Case{3, 1, 4, 0}, Case{0, -1, 4, 3}, Case{1, 1, 3, 2}, Case{2, -1, 3, 1},
                        Case{0, 5, 3, 2}, Case{0, -7, 3, 2}}) {
    EXPECT_EQ(WrapDesktopIndex(c.n, c.dir, c.count), c.want) << c.n << " " << c.dir << " " << c.count;
  }
  // Zero and negative delays mean the default of 400 ms; a positive one is kept.
  EXPECT_EQ(NormalizeTaskViewDelay(milliseconds(0)), milliseconds(400));
  EXPECT_EQ(NormalizeTaskViewDelay(milliseconds(-5)), milliseconds(400));
  EXPECT_EQ(NormalizeTaskViewDelay(milliseconds(150)), milliseconds(150));
}

TEST_F(DesktopFixture, LayoutChoice) {
  struct Case {
    std::string layout;
    HResult create_hr;
    // The layouts asked for, in order. Asking stops at the first that answers, so "A" never leads
    // to a query for "B", and nothing is asked when the shell object cannot be created.
    std::vector<std::string> queried;
    const char* error;  // "" for success
  };
  for (const Case& c : {Case{"A", kSOk, {"A"}, ""}, Case{"B", kSOk, {"A", "B"}, ""},
                        Case{"", kSOk, {"A", "B"}, "query virtual desktop manager: hr=0x80004002"},
                        Case{"A", kClassNotRegistered, {}, "create ImmersiveShell: hr=0x80040154"}}) {
    SCOPED_TRACE(c.layout);
    // A new shell for each row, so `queried` and `alive` start afresh.
    FakeDesktopShell s;
    s.Edit([&](State& st) {
      st.layout = c.layout;
      st.create_hr = c.create_hr;
      FakeDesktopShell::Desktops(st, 2, 0);
    });
    const base::Status st = s.InComScope([&](ShellServices& services) -> base::Status {
      // On failure this returns the error from the lambda, and InComScope hands it on; the checks
      // below it run only for the rows that open a manager.
      VT_ASSIGN_OR_RETURN(OpenedManager m, OpenDesktopManager(services));
      EXPECT_EQ(m.layout->name, c.layout);
      EXPECT_EQ(m.layout->desktop_iid, c.layout == "A" ? KnownDesktopLayouts()[0].desktop_iid
                                                       : KnownDesktopLayouts()[1].desktop_iid);
      return {};
    });
    EXPECT_EQ(st.ok() ? "" : st.error().message(), c.error);
    EXPECT_EQ(s.Get().queried, c.queried);
    // Checked outside the scope, once the lambda's OpenedManager is gone.
    EXPECT_EQ(s.Get().alive, 0);
  }
}

// Switching through the manager, over both layouts: the neighbour first, the index path at the ends.
TEST_F(DesktopFixture, SwitchThroughTheManager) {
  struct Case {
    const char* name;
    int count, current, dir;
    // Breaks the shell for one row; an empty function leaves it healthy.
    std::function<void(State&)> setup;
    int want_index;     // -1: no switch
    const char* error;  // "" for success
  };
  // A failing neighbour path is dropped, so the expected errors come from the index path. Most
  // rows that break the list therefore start at index 2 of 3 and go right, where there is no
  // neighbour and the list has to be read. In the refused row both paths try to switch, and the
  // message is that of the second attempt.
  const std::vector<Case> cases = {
      {"neighbour to the right", 3, 1, 1, {}, 2, ""},
      {"neighbour to the left", 3, 1, -1, {}, 0, ""},
      {"right of the last wraps to the first", 4, 3, 1, {}, 0, ""},
      {"left of the first wraps to the last", 4, 0, -1, {}, 3, ""},
      {"one desktop", 1, 0, -1, {}, -1, "switch desktop: at least two virtual desktops required (found 1)"},
      {"unreadable desktop fails the list", 3, 2, 1, [](State& s) { s.unreadable = {1}; }, -1,
       "IObjectArray.GetAt(1): hr=0x80004005"},
      {"current desktop fails", 3, 1, 1, [](State& s) { s.get_current_hr = kEFail; }, -1,
       "GetCurrentDesktop: hr=0x80004005"},
      {"list fails", 3, 2, 1, [](State& s) { s.get_desktops_hr = kENotImpl; }, -1,
       "GetDesktops: hr=0x80004001"},
      {"count fails", 3, 2, 1, [](State& s) { s.get_count_hr = kEFail; }, -1,
       "IObjectArray.GetCount: hr=0x80004005"},
      {"switch refused", 3, 0, 1, [](State& s) { s.switch_hr = kEFail; }, -1, "SwitchDesktop: hr=0x80004005"},
  };
  for (const char* layout : {"A", "B"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout) + ": " + c.name);
      FakeDesktopShell s;
      s.Edit([&](State& st) {
        st.layout = layout;
        FakeDesktopShell::Desktops(st, c.count, c.current);
        // Runs after the desktops are laid out, so that it changes the finished state.
        if (c.setup) {
          c.setup(st);
        }
      });
      VirtualDesktops v(s, keys, foreground, [](milliseconds) {});
      const base::Status st = v.SwitchDesktopCOM(c.dir);
      EXPECT_EQ(st.ok() ? "" : st.error().message(), c.error);
      // An empty list means that no switch took place; otherwise exactly one must have, to the
      // wanted index.
      EXPECT_EQ(s.Get().switched_to, c.want_index < 0 ? std::vector<int>{} : std::vector<int>{c.want_index});
      EXPECT_EQ(s.Get().alive, 0) << "every object released";
    }
  }
  // The sink is shared by all the rows: switching through the manager sends no keys, even when it
  // fails.
  EXPECT_TRUE(keys.Batches().empty());
}

TEST_F(DesktopFixture, TooFewIsRecognisableAndDirectionZeroTouchesNoCOM) {
  shell.Edit([](State& st) { FakeDesktopShell::Desktops(st, 1, 0); });
  const base::Status st = desktops.SwitchDesktopCOM(1);
  ASSERT_FALSE(st.ok());
  // Callers can recognise this error by its kind, without comparing the message, which carries the
  // number found.
  EXPECT_TRUE(st.error().Is(kTooFewDesktops));

  // An unchanged scope count shows that direction 0 is turned away before COM is entered.
  const int scopes = shell.Get().scopes;
  const base::Status zero = desktops.SwitchDesktopCOM(0);
  EXPECT_EQ(zero.error().message(), "switch desktop: dir must be non-zero");
  EXPECT_EQ(shell.Get().scopes, scopes);
}

TEST_F(DesktopFixture, Count) {
  shell.Edit([](State& st) { FakeDesktopShell::Desktops(st, 3, 0); });
  EXPECT_EQ(*desktops.VirtualDesktopCount(), 3);
  // With no layout name neither query yields a manager, so the count comes back as an error rather
  // than 0.
  shell.Edit([](State& st) { st.layout = ""; });
  const base::Result<int> none = desktops.VirtualDesktopCount();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "query virtual desktop manager: hr=0x80004002");
  EXPECT_EQ(shell.Get().alive, 0);
}

TEST_F(DesktopFixture, TaskViewSequence) {
  // The delay of 0 becomes 400 ms before the arrow; the 50 ms pause stands between the arrow and
  // Enter.
  ASSERT_TRUE(desktops.SwitchDesktopViaTaskView(-1, milliseconds(0)).ok());
  const std::vector<std::vector<KeyEvent>> left = {
      {{kVkLeftWin, false}, {kVkTab, false}, {kVkTab, true}, {kVkLeftWin, true}},
      {{kVkLeft, false}, {kVkLeft, true}},
      {{kVkReturn, false}, {kVkReturn, true}}};
  EXPECT_EQ(keys.Batches(), left);
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(400), milliseconds(50)}));

  keys.Clear();
  sleeps.clear();
  ASSERT_TRUE(desktops.SwitchDesktopViaTaskView(1, milliseconds(150)).ok());
  // Batch 0 opens Task View, so the arrow is batch 1.
  EXPECT_EQ(keys.Batches()[1], (std::vector<KeyEvent>{{kVkRight, false}, {kVkRight, true}}));
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(150), milliseconds(50)}));
}

// When Task View did not come up, the arrow and Enter would reach the window in front. The taskbar's
// process also owns the desktop and File Explorer, where Enter opens what is selected.
TEST_F(DesktopFixture, TaskViewStopsWhenTaskViewIsNotInFront) {
  struct Case {
    ForegroundOwners owners;
    const char* error;
  };
  const char* const prefix = "switch desktop via task view: task view not in front ";
  // The rows fail for different reasons: another process, the shell's process with the wrong
  // class, the right class in another process, and no window in front. In the last row both pids
  // are 0 and so equal, which must still not count as a match.
  for (const Case& c : {
           Case{{4242, 100, "Notepad"}, "(foreground pid 4242, class \"Notepad\", shell pid 100)"},
           Case{{100, 100, "CabinetWClass"}, "(foreground pid 100, class \"CabinetWClass\", shell pid 100)"},
           Case{{100, 100, "Progman"}, "(foreground pid 100, class \"Progman\", shell pid 100)"},
           Case{{4242, 100, "MultitaskingViewFrame"},
                "(foreground pid 4242, class \"MultitaskingViewFrame\", shell pid 100)"},
           Case{{0, 100, ""}, "(foreground pid 0, class \"\", shell pid 100)"},
           Case{{0, 0, ""}, "(foreground pid 0, class \"\", shell pid 0)"},
       }) {
    keys.Clear();
    foreground.Set(c.owners);
    const base::Status st = desktops.SwitchDesktopViaTaskView(1, milliseconds(250));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), std::string(prefix) + c.error);
    // Only the keys that open Task View went out, neither the arrow nor Enter.
    EXPECT_EQ(keys.Batches(), std::vector<std::vector<KeyEvent>>{TaskViewOpenKeys()});
  }
  // It was looked for until it was late by kTaskViewLateBy.
  EXPECT_EQ(sleeps.front(), milliseconds(250));
  // `sleeps` is not cleared between the six rows, so it holds six times one opening delay plus the
  // repeated looks.
  EXPECT_EQ(sleeps.size(), static_cast<std::size_t>(6 * (1 + kTaskViewLateBy / kTaskViewLookEvery)));

  // Every Task View class of the shell's process counts.
  for (std::string_view cls : TaskViewWindowClasses()) {
    EXPECT_TRUE(TaskViewInFront({100, 100, std::string(cls)})) << cls;
  }
}

// On a busy machine Task View comes up after the delay: the arrow waits for it.
TEST_F(DesktopFixture, TaskViewLateByLessThanTheLimitIsWaitedFor) {
  const ForegroundOwners taskbar{100, 100, "Shell_TrayWnd"};
  const ForegroundOwners task_view{100, 100, FakeForegroundProbe::kTaskView};
  // Three looks find the taskbar and the fourth finds Task View, hence three extra pauses after
  // the 150 ms. The look before Enter is a fifth query and must find Task View too.
  foreground.Script({taskbar, taskbar, taskbar, task_view});
  ASSERT_TRUE(desktops.SwitchDesktopViaTaskView(1, milliseconds(150)).ok());
  EXPECT_EQ(keys.Batches().size(), 3u);
  EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(150), kTaskViewLookEvery, kTaskViewLookEvery,
                                               kTaskViewLookEvery, milliseconds(50)}));
}

// Task View can close between the arrow and Enter (Escape, a click elsewhere): Enter is held back.
TEST_F(DesktopFixture, EnterWaitsForTaskViewToStillBeInFront) {
  // The first answer lets the arrow through, the second stops Enter.
  foreground.Script({{100, 100, FakeForegroundProbe::kTaskView}, {100, 100, "CabinetWClass"}});
  const base::Status st = desktops.SwitchDesktopViaTaskView(-1, milliseconds(0));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "switch desktop via task view: task view not in front (foreground pid 100, class "
            "\"CabinetWClass\", shell pid 100)");
  EXPECT_EQ(keys.Batches(), (std::vector<std::vector<KeyEvent>>{TaskViewOpenKeys(), ArrowKeys(-1)}));
  // Two queries show that the look before Enter is not repeated, unlike the one before the arrow.
  EXPECT_EQ(foreground.queries(), 2);
}

// All six events go out as one batch, with the keys released in the reverse order of pressing.
TEST_F(DesktopFixture, HotkeyIsOneInjection) {
  ASSERT_TRUE(desktops.SwitchVirtualDesktop(-1).ok());
  ASSERT_TRUE(desktops.SwitchVirtualDesktop(1).ok());
  EXPECT_EQ(keys.Batches(), (std::vector<std::vector<KeyEvent>>{{{kVkLeftWin, false},
                                                                 {kVkControl, false},
                                                                 {kVkLeft, false},
                                                                 {kVkLeft, true},
                                                                 {kVkControl, true},
                                                                 {kVkLeftWin, true}},
                                                                {{kVkLeftWin, false},
                                                                 {kVkControl, false},
                                                                 {kVkRight, false},
                                                                 {kVkRight, true},
                                                                 {kVkControl, true},
                                                                 {kVkLeftWin, true}}}));
  // The sink now accepts three events of a batch; a partly injected batch is reported as an error
  // with both numbers.
  keys.LimitTo(3);
  EXPECT_EQ(desktops.SwitchVirtualDesktop(1).error().message(), "send input: injected 3 of 6: access denied");
}

}  // namespace
}  // namespace vantrel::platform
