// The crash guard's exception hooks, watched from outside: each case runs crash_probe.exe (built beside
// this test executable) in a process of its own and reads the crash log it leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/utf.h"
#include "platform/tests/test_dir.h"

namespace vantrel::platform {
namespace {

using test_support::FreshTestDir;
using test_support::ReadAll;

const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

struct ProbeRun {
  DWORD exit_code = 0;
  DWORD pid = 0;
};

std::string ProbePath() {
  auto exe = base::ExecutablePath();
  return base::JoinPath(exe.ok() ? base::DirName(*exe) : ".", "crash_probe.exe");
}

// Starts the probe with its standard handles on NUL and waits for its end.
ProbeRun RunProbe(const std::vector<std::string>& args) {
  std::wstring cmd = L"\"" + base::Wide(ProbePath()) + L"\"";
  for (const std::string& a : args) {
    cmd += L" \"" + base::Wide(a) + L"\"";
  }
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  ProbeRun run;
  const BOOL started =
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  if (nul != INVALID_HANDLE_VALUE) {
    CloseHandle(nul);
  }
  if (!started) {
    ADD_FAILURE() << "cannot start " << ProbePath() << ": error " << GetLastError();
    return run;
  }
  run.pid = pi.dwProcessId;
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the probe did not end";
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  GetExitCodeProcess(pi.hProcess, &run.exit_code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

TEST(CrashGuardWinTest, HandledAccessViolationIsRecordedFirstChance) {
  const std::string dir = FreshTestDir();
  const std::string log = base::JoinPath(dir, "crash.log");
  const std::string seen = base::JoinPath(dir, "seen.txt");
  const ProbeRun run = RunProbe({"av-handled", log, seen});
  ASSERT_EQ(run.exit_code, 0u);
  const std::string text = ReadAll(log);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      text, m,
      std::regex("native-crash code=0xC0000005 addr=0x([1-9A-F][0-9A-F]*) pid=(\\d+) ts=" + kStamp + "\n")))
      << text;
  EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16), std::stoull(ReadAll(seen)));
  EXPECT_EQ(std::stoul(m[2].str()), run.pid);
}

TEST(CrashGuardWinTest, HandledExceptionsOfOtherKindsLeaveNoRecord) {
  struct Case {
    std::vector<std::string> args;
    const char* want;  // the record's start, or nullptr for no record
  };
  const Case cases[] = {
      {{"int3"}, nullptr},
      {{"raise", "80000003"}, nullptr},  // breakpoint
      {{"raise", "C0000094"}, nullptr},  // integer division by zero
      {{"raise", "E06D7363"}, "native-crash code=0xE06D7363 addr=0x"},
      {{"raise", "C0000409"}, "native-crash code=0xC0000409 addr=0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string dir = FreshTestDir();
    const std::string log = base::JoinPath(dir, "crash.log");
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, log);
    EXPECT_EQ(RunProbe(args).exit_code, 0u);
    const std::vector<std::string> lines = Lines(ReadAll(log));
    if (c.want == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(c.want, 0), 0u) << lines[0];
    }
  }
}

// Wine hands an unhandled exception to its debugger, which by default waits for a click on a crash
// dialog; switch the dialog off for the duration of a test.
class QuietWineDebugger {
 public:
  QuietWineDebugger() {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
      return;
    }
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof(old_);
    had_old_ = RegQueryValueExW(key_, L"ShowCrashDialog", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_),
                                &size) == ERROR_SUCCESS;
    const DWORD zero = 0;
    RegSetValueExW(key_, L"ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero),
                   sizeof(zero));
  }
  ~QuietWineDebugger() {
    if (key_ == nullptr) {
      return;
    }
    if (had_old_) {
      RegSetValueExW(key_, L"ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                     sizeof(old_));
    } else {
      RegDeleteValueW(key_, L"ShowCrashDialog");
    }
    RegCloseKey(key_);
  }
  QuietWineDebugger(const QuietWineDebugger&) = delete;
  QuietWineDebugger& operator=(const QuietWineDebugger&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD old_ = 0;
  bool had_old_ = false;
};

TEST(CrashGuardWinTest, UnhandledExceptionsAreRecordedAndStillEndTheProcess) {
  QuietWineDebugger quiet;
  struct Case {
    std::vector<std::string> args;
    DWORD code;
    std::size_t records;  // a listed code is seen first-chance and again as unhandled
  };
  const Case cases[] = {
      {{"unhandled-av"}, 0xC0000005, 2},
      {{"raise-unhandled", "E0001234"}, 0xE0001234, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const std::string dir = FreshTestDir();
    const std::string log = base::JoinPath(dir, "crash.log");
    std::vector<std::string> with = c.args;
    with.insert(with.begin() + 1, log);
    std::vector<std::string> without = c.args;
    without.insert(without.begin() + 1, "-");

    const DWORD unguarded = RunProbe(without).exit_code;
    const ProbeRun run = RunProbe(with);
    EXPECT_EQ(unguarded, c.code);
    EXPECT_EQ(run.exit_code, unguarded);

    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(c.code));
    const std::regex record(std::string("native-crash code=") + code +
                            " addr=0x[1-9A-F][0-9A-F]* pid=" + std::to_string(run.pid) + " ts=" + kStamp);
    const std::vector<std::string> lines = Lines(ReadAll(log));
    ASSERT_EQ(lines.size(), c.records) << ReadAll(log);
    for (const std::string& line : lines) {
      EXPECT_TRUE(std::regex_match(line, record)) << line;
    }
  }
}

// Whichever thread overflows its stack, the process ends with the overflow's status within a bounded
// time (RunProbe's wait), and the record is in the crash log: on the main thread, in a guarded task,
// on a plain thread that the program did not prepare, and in a mouse-hook filter on the hook thread.
// (Without the guard, Wine 8 leaves the last two processes hanging.)
TEST(CrashGuardWinTest, StackOverflowOnAnyThreadEndsTheProcessWithItsRecord) {
  QuietWineDebugger quiet;
  for (const char* mode : {"overflow", "overflow-task", "overflow-thread", "overflow-hook"}) {
    SCOPED_TRACE(mode);
    const std::string log = base::JoinPath(FreshTestDir(), "crash.log");
    const ProbeRun run = RunProbe({mode, log});
    EXPECT_EQ(run.exit_code, static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW));
    const std::regex record("native-crash code=0xC00000FD addr=0x[1-9A-F][0-9A-F]* pid=" +
                            std::to_string(run.pid) + " ts=" + kStamp);
    const std::vector<std::string> lines = Lines(ReadAll(log));
    ASSERT_EQ(lines.size(), 1u) << ReadAll(log);
    EXPECT_TRUE(std::regex_match(lines[0], record)) << lines[0];
  }
}

// An overflow leaves a thread about one page of stack; the guard reserves more for its handler on the
// main thread and in every guarded task (the record itself is built without allocating).
TEST(CrashGuardWinTest, StackIsReservedForTheHandlerOnTheMainThreadAndInTasks) {
  const std::string dir = FreshTestDir();
  EXPECT_EQ(RunProbe({"guarantee", base::JoinPath(dir, "crash.log")}).exit_code, 0u)
      << "no stack reserved for the handler";
}

}  // namespace
}  // namespace vantrel::platform
