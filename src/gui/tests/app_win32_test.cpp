// The Win32 backend of the application half under Wine: the hand-over between two real processes,
// the Run key, the native tray menu, tray icons and balloons, theme changes and the displays.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/fs.h"
#include "base/utf.h"
#include "gui/app.h"
#include "gui/autostart.h"
#include "gui/bitmap.h"
#include "gui/desktop.h"
#include "gui/link.h"
#include "gui/tests/app_test_util.h"
#include "gui/win32/app_win32.h"

namespace vantrel::gui {
namespace {

using testing::RunningApp;

// Names the environment variable that tells the helper copies where to write. Child processes
// inherit it, and the helper adds ".ready" and ".refused" to the same path for its signals.
constexpr char kHelperOut[] = "VANTREL_GUI_HELPER_OUT";
// Both helper copies set this name and no identifier, so they compete for the same lock.
constexpr char kHelperApp[] = "VantrelGuiHandOverTest";

// Only the middle 24 x 24 pixels (4 to 27 each way) are painted; the border keeps what the Bitmap
// constructor gave it.
std::string TestPng() {
  Bitmap b(32, 32);
  for (int y = 4; y < 28; ++y) {
    for (int x = 4; x < 28; ++x) b.row(y)[x] = Premultiply(Color{0x2E, 0x7D, 0x32, 255});
  }
  return EncodePng(b);
}

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return cond();
}

// Not run by itself: the hand-over test starts this executable twice with this test selected. The
// first copy takes the lock, announces it is ready and writes what a second copy hands over; the
// second copy is refused and says so.
TEST(GuiAppHelper, DISABLED_Instance) {
  // Set by the hand-over test; without it the helper has nowhere to report and fails at once.
  const auto out = base::Getenv(kHelperOut);
  ASSERT_TRUE(out.has_value());
  Application app;
  app.SetName(kHelperApp);
  // The second copy ends up here. Its request has already handed over the command line, so it
  // leaves its sign and returns without running a loop, which makes its exit code 0.
  if (!app.RequestSingleInstanceLock()) {
    ASSERT_TRUE(base::WriteFile(*out + ".refused", "1").ok());
    return;
  }
  // The values are encoded again so that the parent can read them with DecodeHandOver. Quit comes
  // after the write, so the file is finished once this process has ended.
  app.OnSecondInstance([&](const SecondInstance& si) {
    (void)base::WriteFile(*out, EncodeHandOver(si));
    app.Quit();
  });
  // Written from the running loop, so the parent starts the second copy only when this one can
  // receive the hand-over.
  app.WhenReady([&] { (void)base::WriteFile(*out + ".ready", "1"); });
  // Gives up after 600 steps of 100 ms, about a minute. On a normal end the jthread destructor
  // asks it to stop and joins it; being declared after `app`, it is gone before the Application
  // is.
  std::jthread watchdog([&](std::stop_token st) {
    for (int i = 0; i < 600 && !st.stop_requested(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    app.Quit();  // never outlive a test that went wrong
  });
  ASSERT_TRUE(app.Run().ok());
}

// Owns a child process for the length of a test. A child still running at destruction is ended by
// force, so a failed assertion does not leave one behind holding the lock.
class Process {
 public:
  Process(const std::wstring& cmdline, const std::wstring& dir) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // CreateProcessW may write into the command line buffer, so it gets a writable copy.
    std::wstring cl = cmdline;
    ok_ = CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         dir.empty() ? nullptr : dir.c_str(), &si, &pi_);
    // Only the process handle is used later; the handle of the main thread is given up straight
    // away.
    if (ok_) CloseHandle(pi_.hThread);
  }
  ~Process() {
    if (ok_) {
      // A wait of 0 ms merely asks whether the child is still running.
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
      CloseHandle(pi_.hProcess);
    }
  }
  bool ok() const { return ok_; }
  // The exit code, or -1 when it did not end in time.
  long Wait(DWORD ms) {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  bool ok_ = false;
  PROCESS_INFORMATION pi_{};
};

TEST(GuiAppWin32, SecondProcessHandsItsCommandLineToTheFirst) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vantrel-handover";
  // A ".ready" file left by an earlier run would let the wait below pass before the first copy
  // holds the lock.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "second cwd");
  const std::string out = (dir / "handed.bin").string();
  ASSERT_TRUE(SetEnvironmentVariableW(base::Wide(kHelperOut).c_str(), base::Wide(out).c_str()));

  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The path is quoted because it may contain spaces. The filter picks the helper alone, and the
  // second flag is needed since its name marks it as disabled.
  const std::wstring base_cmd =
      L"\"" + std::wstring(self) +
      L"\" --gtest_filter=GuiAppHelper.DISABLED_Instance --gtest_also_run_disabled_tests";

  Process first(base_cmd, L"");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(WaitFor([&] { return base::Exists(out + ".ready"); }, std::chrono::seconds(60)));

  const std::wstring second_dir = (dir / "second cwd").wstring();
  // Started in a folder of its own, with a space in the name, so the folder handed over cannot be
  // mistaken for the first copy's.
  Process second(base_cmd + L" hello \"with space\" --opened-at-login", second_dir);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.Wait(60000), 0);
  EXPECT_TRUE(base::Exists(out + ".refused"));
  // The first copy quits by itself after writing the hand-over; waiting for its exit makes sure
  // the file is complete before it is read.
  EXPECT_EQ(first.Wait(60000), 0);

  auto bytes = base::ReadFile(out);
  ASSERT_TRUE(bytes.ok());
  auto si = DecodeHandOver(*bytes);
  ASSERT_TRUE(si.has_value());
  // The test flags in front may or may not be part of the list, so only the last two arguments are
  // compared.
  ASSERT_GE(si->args.size(), 2u);
  // The login marker never leaves the process that was started with it.
  EXPECT_EQ(std::vector<std::string>(si->args.end() - 2, si->args.end()),
            (std::vector<std::string>{"hello", "with space"}));
  // Compares the folders themselves and not their spelling, since Windows can write one folder in
  // several ways.
  EXPECT_TRUE(
      std::filesystem::equivalent(std::filesystem::path(base::Wide(si->working_dir)), dir / "second cwd"))
      << si->working_dir;
  std::filesystem::remove_all(dir);
}

// Reads the registry directly, so the result does not depend on the code under test. A missing
// value, one that is not a string or one too long for the buffer gives nullopt.
std::optional<std::wstring> RunValue(const std::wstring& name) {
  wchar_t buf[2048];
  // The size is in bytes, not characters. RegGetValueW also makes sure that the string is
  // terminated, so `buf` can be turned into a wstring as it is.
  DWORD size = sizeof(buf);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                   RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buf);
}

TEST(GuiAppWin32, StartAtLoginWritesTheRunValueAndRemovesIt) {
  Application app;
  app.SetName("VantrelGuiLoginTest");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);

  // Begins by removing the value, so one left by an interrupted run does not matter; removing what
  // is not there has to succeed as well.
  ASSERT_TRUE(app.SetOpenAtLogin(false).ok());
  EXPECT_FALSE(app.OpenAtLogin());
  ASSERT_TRUE(app.SetOpenAtLogin(true).ok());
  EXPECT_EQ(RunValue(L"VantrelGuiLoginTest"), L"\"" + std::wstring(self) + L"\" --opened-at-login");
  EXPECT_TRUE(app.OpenAtLogin());
  ASSERT_TRUE(app.SetOpenAtLogin(false).ok());
  EXPECT_EQ(RunValue(L"VantrelGuiLoginTest"), std::nullopt);
  EXPECT_FALSE(app.OpenAtLogin());

  // A value someone else wrote under the same name (a plain path, no marker) does not count as ours.
  ASSERT_TRUE(app.run_key().Set("VantrelGuiLoginTest", "\"" + base::Narrow(self) + "\"").ok());
  EXPECT_FALSE(app.OpenAtLogin());
  // Taken out again, or Windows would start the test program at the next login.
  ASSERT_TRUE(app.run_key().Delete("VantrelGuiLoginTest").ok());
}

TEST(GuiAppWin32, NativeMenuCarriesTheItemStates) {
  auto menu = Menu::Create({
      {"enabled", "启用规则引擎", MenuItemKind::kCheckbox, true},
      {"auto_start", "开机自启", MenuItemKind::kCheckbox, false},
      {"", "", MenuItemKind::kSeparator},
      {"version", "版本 0.2.2", MenuItemKind::kNormal, false, true},
      {"amp", "A & B", MenuItemKind::kNormal},
  });
  // Both check marks are flipped after creation, so the native menu has to show the current states
  // and not the initial ones.
  menu->Find("auto_start")->SetChecked(true);
  menu->Find("enabled")->SetChecked(false);
  const base::win::UniqueMenu owned = win32::BuildNativeMenu(*menu);
  // `h` is borrowed from `owned`, which has to stay alive until the last query below.
  HMENU h = owned.Get();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetMenuItemCount(h), 5);
  struct Want {
    bool separator, checked, disabled;
    std::wstring text;
  };
  // In a native menu a single & marks the access key, so "A & B" must arrive as "A && B" to be
  // shown with its ampersand.
  const Want want[] = {
      {false, false, false, L"启用规则引擎"}, {false, true, false, L"开机自启"}, {true, false, false, L""},
      {false, false, true, L"版本 0.2.2"},    {false, false, false, L"A && B"},
  };
  for (UINT i = 0; i < 5; ++i) {
    wchar_t text[128] = {};
    // Set up afresh for each item, because GetMenuItemInfoW overwrites `cch` with the length of
    // the text it found.
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(h, i, TRUE, &mii)) << i;
    EXPECT_EQ((mii.fType & MFT_SEPARATOR) != 0, want[i].separator) << i;
    EXPECT_EQ((mii.fState & MFS_CHECKED) != 0, want[i].checked) << i;
    if (!want[i].separator) {  // the system greys separators itself
      EXPECT_EQ((mii.fState & MFS_DISABLED) != 0, want[i].disabled) << i;
      // Identifiers are the position plus one, and a separator uses up a number too: the version
      // item at index 3 has 4.
      EXPECT_EQ(mii.wID, i + 1);
      EXPECT_EQ(std::wstring(text), want[i].text) << i;
    }
  }
}

TEST(GuiAppWin32, TrayIconCarriesNotificationsAndComesBackAfterExplorerRestarts) {
  RunningApp r([](Application& app) { app.SetName("VantrelGuiTrayTest"); });
  std::shared_ptr<Tray> tray;
  r.Sync([&] {
    auto menu = Menu::Create({{"quit", "退出", MenuItemKind::kNormal}});
    auto t = r.app.CreateTray({"main", TestPng(), false, "", "Vantrel", menu});
    ASSERT_TRUE(t.ok()) << t.error().message();
    tray = *t;
  });
  ASSERT_TRUE(r.app.NotificationsSupported());
  base::Status shown = r.app.ShowNotification({"音量调节", "音量: 37%"});
  EXPECT_TRUE(shown.ok()) << shown.error().message();
  EXPECT_TRUE(tray->SetTooltip("Vantrel 2").ok());

  // Explorer announces a restart to every top-level window; the icon is added again.
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  HWND hidden = win32::HiddenWindow(r.app);
  ASSERT_NE(hidden, nullptr);
  // SendMessageW returns only when the window has handled the message, so the icon must be back
  // before the tooltip is changed.
  SendMessageW(hidden, taskbar_created, 0, 0);
  EXPECT_TRUE(tray->SetTooltip("Vantrel").ok());  // the icon is still there to change
  ASSERT_TRUE(r.Stop().ok());
  // The test still holds the tray object, but the end of the loop has taken its icon away, and the
  // object has to say so.
  EXPECT_TRUE(tray->destroyed());
}

TEST(GuiAppWin32, NotificationWithoutATrayUsesATemporaryIcon) {
  RunningApp r([](Application& app) { app.SetName("VantrelGuiNoTrayTest"); });
  // No tray was created for this application, so there is no icon the balloon could be attached
  // to.
  base::Status st = r.app.ShowNotification({"Vantrel", "no tray yet"});
  EXPECT_TRUE(st.ok()) << st.error().message();
}

TEST(GuiAppWin32, PostsFromManyThreadsRunInOrderOnTheMessageLoop) {
  // 6 x 2000 makes 12000 posts, more than the 10000 messages a Windows thread queue takes by
  // default, so a backlog with one window message per post could lose some.
  constexpr int kThreads = 6;
  constexpr int kPosts = 2000;
  RunningApp r;
  std::vector<std::pair<int, int>> seen;
  {
    std::vector<std::jthread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&, t] {
        for (int i = 0; i < kPosts; ++i) r.app.Post([&, t, i] { seen.emplace_back(t, i); });
      });
    }
  }
  ASSERT_TRUE(r.Stop().ok());
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPosts));
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : seen) {
    // Checks the number and moves on to the next one in the same step; a lost, repeated or swapped
    // post fails here.
    ASSERT_EQ(i, next[t]++);
  }
}

// Writes the user's app theme setting: 1 is light, 0 is dark. It returns void because a fatal
// gtest assertion can only be used in a function without a result.
void SetAppsUseLightTheme(DWORD v) {
  HKEY k = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  RegSetValueExW(k, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
  RegCloseKey(k);
}

TEST(GuiAppWin32, SystemThemeFollowsTheRegistryWhenWindowsAnnouncesIt) {
  // Set before the application starts, so the test begins from a known light theme whatever the
  // machine uses.
  SetAppsUseLightTheme(1);
  std::vector<bool> heard;
  RunningApp r([&](Application& app) { app.OnThemeUpdated([&](bool dark) { heard.push_back(dark); }); });
  EXPECT_FALSE(r.app.ShouldUseDarkColors());
  HWND hidden = win32::HiddenWindow(r.app);
  SetAppsUseLightTheme(0);
  // The value alone changes nothing until this message arrives. As SendMessageW waits for the
  // window, the next line already sees the new theme.
  SendMessageW(hidden, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_TRUE(r.app.ShouldUseDarkColors());
  SetAppsUseLightTheme(1);
  SendMessageW(hidden, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"));  // not about colours
  // The registry says light by now, but the announcement was about something else, so the
  // application keeps the dark value it read before.
  EXPECT_TRUE(r.app.ShouldUseDarkColors());
  SendMessageW(hidden, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_FALSE(r.app.ShouldUseDarkColors());
  // Listeners are called through the loop; this lets them finish before `heard` is read.
  r.Sync([] {});
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST(GuiAppWin32, DisplaysComeFromTheSystem) {
  const auto ds = Displays();
  ASSERT_FALSE(ds.empty());
  const Display primary = PrimaryDisplay();
  EXPECT_TRUE(primary.primary);
  EXPECT_FALSE(primary.bounds.empty());
  // The work area is the display without the taskbar, so it may be smaller than the bounds but
  // must not reach past them.
  EXPECT_GE(primary.work_area_px.x0, primary.bounds_px.x0);
  EXPECT_LE(primary.work_area_px.y1, primary.bounds_px.y1);
  EXPECT_EQ(primary.bounds_px.width(), GetSystemMetrics(SM_CXSCREEN));
  // A point far outside every display must still give a real one and not an empty result.
  const Display distant = DisplayNearestPoint({-100000, -100000});
  EXPECT_FALSE(distant.bounds.empty());
  // The offsets differ, 10 across and 20 down, so swapped coordinates would be noticed.
  SetCursorPos(primary.bounds_px.x0 + 10, primary.bounds_px.y0 + 20);
  EXPECT_EQ(PointerPositionPx(), (PixelPoint{primary.bounds_px.x0 + 10, primary.bounds_px.y0 + 20}));
}

TEST(GuiAppWin32, OpenExternalReportsTheShellsRefusal) {
  // Well formed as a URL, so it passes the check for one and gets as far as the shell, which knows
  // no program for it.
  base::Status st = OpenExternal("vantrel-no-such-scheme:x");
  ASSERT_FALSE(st.ok());
  // rfind with position 0 tests for a prefix; the code number that follows is the shell's own and
  // is left open.
  EXPECT_EQ(st.error().message().rfind("open external \"vantrel-no-such-scheme:x\" failed: code ", 0), 0u)
      << st.error().message();
}

}  // namespace
}  // namespace vantrel::gui
