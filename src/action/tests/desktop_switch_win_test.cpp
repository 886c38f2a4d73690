// The desktop action over the real shell and SendInput. Under Wine the immersive shell's class is not
// registered (0x80040154), so "com" takes the Task View fallback; a low-level keyboard hook catches the
// injected keys and compares them, in order, with the expected sequence.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "action/desktop_switch.h"
#include "base/log.h"
#include "platform/fake_vdesktop.h"
#include "platform/keys.h"
#include "platform/tests/key_hook.h"
#include "platform/vdesktop.h"

namespace vantrel::action {
namespace {

using platform::KeyEvent;

std::vector<KeyEvent> FullTaskView(int dir) {
  std::vector<KeyEvent> all = platform::TaskViewOpenKeys();
  for (const auto& k : platform::ArrowKeys(dir)) all.push_back(k);
  for (const auto& k : platform::EnterKeys()) all.push_back(k);
  return all;
}

struct DesktopWin : ::testing::Test {
  base::LevelVar level{base::Level::kDebug};
  std::pair<std::shared_ptr<base::Logger>, base::MemorySink*> logged = base::NewMemoryLogger(&level);
  base::MemorySink* log = logged.second;
  // The system's desktops, as the program's composition root puts them together.
  const std::unique_ptr<platform::DesktopShell> shell = platform::NewSystemDesktopShell();
  const std::unique_ptr<platform::KeySink> keys = platform::NewSystemKeys();
  const std::unique_ptr<platform::ForegroundProbe> foreground = platform::NewSystemForegroundProbe();
  platform::VirtualDesktops system{*shell, *keys, *foreground};
  bool Logged(const std::string& text) const {
    for (const std::string& l : log->Lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(DesktopWin, ShellManagerIsMissingUnderWine) {
  const base::Status st = system.SwitchDesktopCOM(1);
  if (st.ok()) {
    GTEST_SKIP() << "this system has the shell's desktop manager (not Wine)";
  }
  EXPECT_EQ(st.error().message(), "create ImmersiveShell: hr=0x80040154");
  const base::Result<int> n = system.VirtualDesktopCount();
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().message(), "create ImmersiveShell: hr=0x80040154");
}

// The real shell and keys; the shell is taken to be in front after Windows+Tab, so the whole sequence
// goes out: Windows+Tab, the arrow, Enter.
TEST_F(DesktopWin, ComFallbackInjectsTheTaskViewSequenceInOrder) {
  if (system.SwitchDesktopCOM(1).ok()) {
    GTEST_SKIP() << "this system has the shell's desktop manager (not Wine)";
  }
  platform::FakeForegroundProbe shell_in_front;
  platform::VirtualDesktops desktops(*shell, *keys, shell_in_front);
  const auto action = NewSwitchDesktopAction(desktops, logged.first);
  platform::test_support::KeyHookRecorder hook;
  ASSERT_TRUE(hook.installed());

  const base::Status st = action->Execute(
      base::Context::Background(), {{"mode", "alternate"}, {"method", "com"}, {"taskview_delay_ms", 60}});
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(hook.WaitFor(8), FullTaskView(1));
  EXPECT_TRUE(
      Logged("level=WARN msg=\"virtual desktop COM failed, falling back to task view\" "
             "err=\"create ImmersiveShell: hr=0x80040154\""));

  hook.Clear();
  ASSERT_TRUE(
      action->Execute(base::Context::Background(), {{"mode", "alternate"}, {"taskview_delay_ms", 60}}).ok());
  EXPECT_EQ(hook.WaitFor(8), FullTaskView(-1));
}

// The real foreground probe: whatever Wine has in front decides whether the arrow and Enter go out, and
// the keys seen match that decision.
TEST_F(DesktopWin, RealForegroundDecidesTheSequence) {
  if (system.SwitchDesktopCOM(1).ok()) {
    GTEST_SKIP() << "this system has the shell's desktop manager (not Wine)";
  }
  platform::test_support::KeyHookRecorder hook;
  ASSERT_TRUE(hook.installed());
  const auto action = NewSwitchDesktopAction(system, logged.first);
  const base::Status st =
      action->Execute(base::Context::Background(), {{"mode", "right"}, {"taskview_delay_ms", 60}});
  const platform::ForegroundOwners owners = foreground->Query();
  std::printf("foreground pid %u, class \"%s\", shell pid %u: %s\n", owners.foreground_pid,
              owners.foreground_class.c_str(), owners.shell_pid,
              st.ok() ? "sequence complete" : st.error().message().c_str());
  if (st.ok()) {
    EXPECT_EQ(hook.WaitFor(8), FullTaskView(1));
  } else {
    EXPECT_NE(st.error().message().find("task view not in front"), std::string::npos);
    EXPECT_EQ(hook.WaitFor(4), platform::TaskViewOpenKeys());
    Sleep(200);
    EXPECT_EQ(hook.Events(), platform::TaskViewOpenKeys()) << "nothing after Windows+Tab";
  }
}

// The probe reads the foreground window's class, which is what tells Task View from a File Explorer
// window of the same process.
TEST_F(DesktopWin, ForegroundProbeReadsTheWindowClass) {
  const wchar_t kClass[] = L"VantrelForegroundProbeTest";
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND w = CreateWindowExW(0, kClass, L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  SetForegroundWindow(w);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
  }
  if (GetForegroundWindow() != w) {
    DestroyWindow(w);
    UnregisterClassW(kClass, wc.hInstance);
    GTEST_SKIP() << "this desktop did not bring the test's window to the front";
  }
  const platform::ForegroundOwners owners = foreground->Query();
  EXPECT_EQ(owners.foreground_class, "VantrelForegroundProbeTest");
  EXPECT_EQ(owners.foreground_pid, GetCurrentProcessId());
  EXPECT_FALSE(platform::TaskViewInFront(owners));
  DestroyWindow(w);
  UnregisterClassW(kClass, wc.hInstance);
}

}  // namespace
}  // namespace vantrel::action
