// End-to-end tests of watchdog.exe under Windows (run under Wine here): the real supervisor with a
// stand-in main program (standin.exe copied as "Vantrel.exe" into a folder of its own), real process
// kills, files and the named mutex. Each test has its own folder and LOCALAPPDATA; the tests share the
// session's supervisor mutex, so they run one at a time.
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
// after windows.h
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

fs::path OwnDir() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  return fs::path(std::wstring(buf, n)).parent_path();
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::vector<DWORD> Pids(const std::wstring& name) {
  std::vector<DWORD> out;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
    if (name == e.szExeFile) out.push_back(e.th32ProcessID);
  }
  CloseHandle(snap);
  return out;
}

void KillAll(const std::wstring& name) {
  for (DWORD pid : Pids(name)) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) continue;
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Starts a program; returns its process handle (the caller closes it), null on failure. Its standard
// handles are the null device: under Wine a child may otherwise hold on to the test runner's output
// pipe, and the runner would wait for every process that outlives the test.
HANDLE Start(const std::wstring& command_line) {
  std::wstring cmd = command_line;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = null_device;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &si, &pi);
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
  // Each start is told on the output as it happens, so that a run that stalls shows where.
  if (!started) {
    std::printf("start failed (%lu): %ls\n", GetLastError(), command_line.c_str());
    std::fflush(stdout);
    return nullptr;
  }
  std::printf("started pid %lu at %llu ms: %ls\n", pi.dwProcessId, GetTickCount64(), command_line.c_str());
  std::fflush(stdout);
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

void RunAndWait(const std::wstring& command_line) {
  HANDLE h = Start(command_line);
  if (!h) return;
  WaitForSingleObject(h, 20000);
  CloseHandle(h);
}

class WatchdogE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    KillAll(L"watchdog.exe");
    KillAll(L"Vantrel.exe");
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    root_ = fs::path(tmp) / ("vantrel-wd-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    app_dir_ = root_ / "app";
    local_ = root_ / "local";
    logs_ = local_ / "Vantrel" / "logs";
    fs::create_directories(app_dir_);
    fs::create_directories(local_);
    fs::copy_file(OwnDir() / "watchdog.exe", app_dir_ / "watchdog.exe");
    fs::copy_file(OwnDir() / "standin.exe", app_dir_ / "Vantrel.exe");
    SetEnvironmentVariableW(L"LOCALAPPDATA", local_.wstring().c_str());
  }

  void TearDown() override {
    KillAll(L"watchdog.exe");  // first, or it would restart the program killed next
    KillAll(L"Vantrel.exe");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void Touch(const fs::path& p, const std::string& content = "") {
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string Log() { return ReadAll(logs_ / "watchdog.log"); }
  int Starts() { return CountOf(ReadAll(app_dir_ / "standin.log"), "start pid="); }
  std::wstring Supervisor() {
    return L"\"" + (app_dir_ / "watchdog.exe").wstring() + L"\" -supervise -app \"" +
           (app_dir_ / "Vantrel.exe").wstring() + L"\"";
  }
  bool LogHas(const std::string& text, std::chrono::milliseconds limit, int times = 1) {
    return WaitUntil([&] { return CountOf(Log(), text) >= times; }, limit);
  }
  bool SupervisorGone(std::chrono::milliseconds limit) {
    return WaitUntil([] { return Pids(L"watchdog.exe").empty(); }, limit);
  }

  fs::path root_, app_dir_, local_, logs_;
};

TEST_F(WatchdogE2E, KilledProgramIsRestartedAndAnOrderlyQuitEndsTheSupervisor) {
  Touch(app_dir_ / "spawn-supervisor");
  HANDLE first = Start(L"\"" + (app_dir_ / "Vantrel.exe").wstring() + L"\"");  // started by hand
  ASSERT_TRUE(first);
  CloseHandle(first);
  ASSERT_TRUE(LogHas("supervisor: Vantrel.exe 已在运行，转为被动监视", 15s)) << Log();
  std::this_thread::sleep_for(1s);

  const auto killed = Clock::now();
  RunAndWait(L"taskkill /F /IM Vantrel.exe");
  ASSERT_TRUE(WaitUntil([&] { return Starts() >= 2; }, 8s)) << Log();
  const auto restart_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
  // How fast is for bench/watchdog_restart.sh.
  std::printf("restart after kill: %lld ms\n", static_cast<long long>(restart_ms));

  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "supervisor: Vantrel.exe 消失，检查退出性质"), 1) << log;
  EXPECT_EQ(CountOf(log, "] 进程总数="), 1) << log;
  EXPECT_EQ(CountOf(log, "] === 快照结束 ===\n\n"), 1) << log;
  EXPECT_EQ(CountOf(log, "supervisor: 已拉起 Vantrel.exe pid="), 1) << log;
  // The restarted program starts a supervisor of its own, which finds the mutex taken.
  EXPECT_TRUE(LogHas("supervisor 已在运行，本实例退出", 5s)) << Log();

  Touch(app_dir_ / "quit.request");
  EXPECT_TRUE(LogHas("supervisor: 正常退出（用户从托盘退出），监督进程退出", 5s)) << Log();
  EXPECT_TRUE(SupervisorGone(5s));
  EXPECT_FALSE(fs::exists(logs_ / "clean-quit.flag"));
  EXPECT_EQ(Starts(), 2);
  EXPECT_TRUE(fs::exists(logs_ / "supervised-stderr.log"));
}

TEST_F(WatchdogE2E, ThreeCrashesInARowAreSlowedDown) {
  Touch(app_dir_ / "mode.txt", "crash 200");
  HANDLE sup = Start(Supervisor());
  ASSERT_TRUE(sup);
  CloseHandle(sup);
  ASSERT_TRUE(LogHas("疑似崩溃循环，10s 后重启", 45s, 3)) << Log();
  Touch(app_dir_ / "mode.txt", "quit 200");
  EXPECT_TRUE(LogHas("supervisor: 正常退出（用户从托盘退出），监督进程退出", 20s)) << Log();
  EXPECT_TRUE(SupervisorGone(5s));

  const std::string log = Log();
  EXPECT_EQ(
      CountOf(log, "supervisor: Vantrel.exe 退出 waitErr=exit status 0xc0000005 code=3221225477 uptime="), 3)
      << log;
  EXPECT_EQ(CountOf(log, "supervisor: 10s 秒后重启 Vantrel.exe"), 3) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("运行过短（[01]s）"))) << log;
  // The starts lie at least the 10-second delay apart.
  std::vector<unsigned long long> ticks;
  const std::string starts = ReadAll(app_dir_ / "standin.log");
  const std::regex tick("tick=(\\d+)");
  for (std::sregex_iterator it(starts.begin(), starts.end(), tick), end; it != end; ++it) {
    ticks.push_back(std::stoull((*it)[1]));
  }
  ASSERT_EQ(ticks.size(), 4u) << starts;
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 10000u) << starts;
}

TEST_F(WatchdogE2E, SecondSupervisorEndsAtOnce) {
  HANDLE first = Start(Supervisor());
  ASSERT_TRUE(first);
  ASSERT_TRUE(LogHas("supervisor: 已拉起 Vantrel.exe pid=", 15s)) << Log();

  HANDLE second = Start(Supervisor());
  ASSERT_TRUE(second);
  ASSERT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(second, &code);
  CloseHandle(second);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(CountOf(Log(), "supervisor 已在运行，本实例退出"), 1) << Log();
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the first one goes on

  Touch(app_dir_ / "quit.request");
  EXPECT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0) << Log();
  CloseHandle(first);
}

TEST_F(WatchdogE2E, StaleMarkerDoesNotHideAKill) {
  HANDLE program = Start(L"\"" + (app_dir_ / "Vantrel.exe").wstring() + L"\"");
  ASSERT_TRUE(program);
  CloseHandle(program);
  ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }, 10s));
  HANDLE sup = Start(Supervisor());
  ASSERT_TRUE(sup);
  CloseHandle(sup);
  ASSERT_TRUE(LogHas("转为被动监视", 15s)) << Log();

  // A marker that turns up now but was written an hour ago, before this instance started.
  const fs::path marker = logs_ / "clean-quit.flag";
  Touch(marker, "2020-01-01T00:00:00Z");
  HANDLE f =
      CreateFileW(marker.wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  t.QuadPart -= 3600ull * 10000000ull;
  FILETIME old{t.LowPart, t.HighPart};
  ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &old));
  CloseHandle(f);

  RunAndWait(L"taskkill /F /IM Vantrel.exe");
  EXPECT_TRUE(WaitUntil([&] { return Starts() == 2; }, 8s)) << Log();
  EXPECT_EQ(CountOf(Log(), "supervisor: 忽略早于实例启动的正常退出标记"), 1) << Log();
  EXPECT_EQ(CountOf(Log(), "检测到正常退出标记"), 0) << Log();
}

TEST_F(WatchdogE2E, PortableProgramsMarkerIsFound) {
  Touch(app_dir_ / "config.json", "{}");
  Touch(app_dir_ / "mode.txt", "quit 500");
  HANDLE sup = Start(Supervisor());
  ASSERT_TRUE(sup);
  EXPECT_EQ(WaitForSingleObject(sup, 15000), WAIT_OBJECT_0) << Log();
  CloseHandle(sup);
  EXPECT_EQ(CountOf(Log(), "supervisor: 正常退出（用户从托盘退出），监督进程退出"), 1) << Log();
  EXPECT_FALSE(fs::exists(app_dir_ / "logs" / "clean-quit.flag"));
  EXPECT_EQ(Starts(), 1);
}

TEST_F(WatchdogE2E, LargeLogIsRotatedAndAMissingProgramEndsTheSupervisor) {
  fs::create_directories(logs_);
  Touch(logs_ / "watchdog.log", std::string(5 * 1024 * 1024 + 1, 'x'));
  fs::remove(app_dir_ / "Vantrel.exe");
  HANDLE sup = Start(Supervisor());
  ASSERT_TRUE(sup);
  EXPECT_EQ(WaitForSingleObject(sup, 10000), WAIT_OBJECT_0);
  CloseHandle(sup);
  EXPECT_EQ(fs::file_size(logs_ / "watchdog.log.old"), 5u * 1024 * 1024 + 1);
  const std::string log = Log();
  EXPECT_LT(log.size(), 1000u);
  EXPECT_NE(log.find("supervisor: app not found: " + (app_dir_ / "Vantrel.exe").string()), std::string::npos)
      << log;
}

TEST_F(WatchdogE2E, ProgramRunningUnderAnotherFileNameIsWatchedNotStartedAgain) {
  // The supervisor is started as the main program starts it, and looks for "Vantrel.exe" beside itself.
  struct Case {
    const wchar_t* file;
    bool replaces;  // the copy takes the place of "Vantrel.exe" (the same file to Windows)
  };
  for (const Case& c : {Case{L"vantrel.exe", true}, Case{L"VantrelCopy.exe", false}}) {
    SCOPED_TRACE(fs::path(c.file).string());
    // TearDown knows the program by its usual name only.
    struct KillCopy {
      const wchar_t* file;
      ~KillCopy() {
        KillAll(L"watchdog.exe");
        KillAll(file);
      }
    } kill_copy{c.file};
    fs::remove(app_dir_ / "standin.log");
    fs::remove(logs_ / "watchdog.log");
    if (c.replaces) fs::remove(app_dir_ / "Vantrel.exe");
    fs::copy_file(OwnDir() / "standin.exe", app_dir_ / c.file);
    Touch(app_dir_ / "spawn-supervisor");
    const HANDLE program = Start(L"\"" + (app_dir_ / c.file).wstring() + L"\"");
    ASSERT_TRUE(program);

    ASSERT_TRUE(LogHas("supervisor: Vantrel.exe 已在运行，转为被动监视", 15s)) << Log();
    Touch(app_dir_ / "quit.request");
    EXPECT_TRUE(LogHas("supervisor: 检测到正常退出标记，监督进程退出", 10s)) << Log();
    EXPECT_TRUE(SupervisorGone(5s));
    EXPECT_EQ(WaitForSingleObject(program, 10000), WAIT_OBJECT_0);
    CloseHandle(program);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "supervisor: 已拉起"), 0) << log;
    EXPECT_EQ(Starts(), 1) << ReadAll(app_dir_ / "standin.log");
    fs::remove(app_dir_ / c.file);
    if (c.replaces) fs::copy_file(OwnDir() / "standin.exe", app_dir_ / "Vantrel.exe");
  }
}

// A benchmark rather than a test (run by bench/watchdog_restart.sh): the time from killing the watched
// program to its new instance's first record, five times at different points of the 2-second polling,
// and the supervisor's own processor time and working set while it watches.
TEST_F(WatchdogE2E, DISABLED_RestartLatencyAndIdleCost) {
  // Each round as in daily use: the program started by hand starts the supervisor, which watches it
  // passively; the kill falls at a different time after the start in each round.
  Touch(app_dir_ / "spawn-supervisor");
  std::vector<long long> ms;
  for (int i = 0; i < 5; ++i) {
    HANDLE first = Start(L"\"" + (app_dir_ / "Vantrel.exe").wstring() + L"\"");
    ASSERT_TRUE(first);
    CloseHandle(first);
    ASSERT_TRUE(LogHas("转为被动监视", 15s, i + 1)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 370 * i));
    const int before = Starts();
    const auto killed = Clock::now();
    RunAndWait(L"taskkill /F /IM Vantrel.exe");
    ASSERT_TRUE(WaitUntil([&] { return Starts() > before; }, 10s)) << Log();
    ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count());
    std::printf("restart %d: %lld ms\n", i + 1, ms.back());
    if (i < 4) {  // the next round starts from nothing again
      KillAll(L"watchdog.exe");
      KillAll(L"Vantrel.exe");
    }
  }
  std::vector<long long> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("restart latency median of 5: %lld ms (min %lld, max %lld)\n", sorted[2], sorted[0], sorted[4]);

  const auto pids = Pids(L"watchdog.exe");
  ASSERT_EQ(pids.size(), 1u);
  HANDLE sup = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids[0]);
  ASSERT_TRUE(sup);
  auto cpu = [&] {
    FILETIME c{}, e{}, k{}, u{};
    GetProcessTimes(sup, &c, &e, &k, &u);
    return (ULARGE_INTEGER{{k.dwLowDateTime, k.dwHighDateTime}}.QuadPart +
            ULARGE_INTEGER{{u.dwLowDateTime, u.dwHighDateTime}}.QuadPart) /
           10000.0;  // ms
  };
  const double cpu0 = cpu();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(20s);
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double used = cpu() - cpu0;
  PROCESS_MEMORY_COUNTERS mem{};
  mem.cb = sizeof(mem);
  GetProcessMemoryInfo(sup, &mem, sizeof(mem));
  CloseHandle(sup);
  std::printf("supervisor idle: %.3f %% of one core over %.0f s, working set %.1f MiB\n", 100.0 * used / wall,
              wall / 1000, mem.WorkingSetSize / 1048576.0);
}

}  // namespace
