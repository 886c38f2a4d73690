/*
 * Checks the text of crash records in this process, and the installed guard in child processes.
 * Each process test lets a child install the guard, write records and leave with code 0; the
 * parent then reads the log file the child left behind. Parent and child share nothing but files,
 * so whatever the parent has to know, such as a function's address, goes through the test folder.
 */
#include "platform/crash_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/task.h"
#include "platform/tests/test_dir.h"

namespace vantrel::platform {
namespace {

using test_support::FreshTestDir;
using test_support::ReadAll;

const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

// A newline at the end of the text adds no empty line, so the line counts in the tests are exact.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

TEST(CrashRecordTest, NativeCrashRecordFormat) {
  const base::TimePoint t = base::Clock::now();
  const std::string ts = base::FormatRFC3339Millis(t, base::Zone::kNumeric);
  struct Case {
    std::uint32_t code;
    std::uintptr_t addr;
    const char* want;
  };
  // The code is padded to eight digits and the address is not: 0x5 prints as 0x00000005, address 0
  // as 0x0.
  const Case cases[] = {
      {0xC0000005, 0x7FF6A1B2C3D4, "native-crash code=0xC0000005 addr=0x7FF6A1B2C3D4 pid=42 ts="},
      {0xE06D7363, 0x1A, "native-crash code=0xE06D7363 addr=0x1A pid=42 ts="},
      {0x5, 0, "native-crash code=0x00000005 addr=0x0 pid=42 ts="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNativeCrashRecord(c.code, c.addr, 42, t), c.want + ts + "\n");
  }
  EXPECT_TRUE(std::regex_match(ts, std::regex(kStamp))) << ts;
  // The handler's form, into a fixed buffer: the widest record fits, a short buffer cuts.
  char buf[kMaxNativeCrashRecordBytes];
  // Largest code, largest address and the longest process id, sign included, make the widest
  // record. The text is taken by the returned length, so no terminator is relied on.
  const std::size_t n = FormatNativeCrashRecord(buf, sizeof buf, 0xFFFFFFFF, UINTPTR_MAX, INT64_MIN, t);
  EXPECT_EQ(std::string(buf, n), FormatNativeCrashRecord(0xFFFFFFFF, UINTPTR_MAX, INT64_MIN, t));
  EXPECT_EQ(buf[n - 1], '\n');
  // "native-crash" has exactly 12 characters, so the cut falls before the space. The return value
  // is the number of bytes written, not the number the full record needs.
  EXPECT_EQ(FormatNativeCrashRecord(buf, 12, 0x5, 0, 42, t), 12u);
  EXPECT_EQ(std::string(buf, 12), "native-crash");
}

TEST(CrashRecordTest, RecordedCodes) {
  for (std::uint32_t code : {0xC0000005u, 0xC0000008u, 0xC000001Du, 0xC0000096u, 0xC00000FDu, 0xC000013Au,
                             0xC0000142u, 0xC0000409u, 0xE06D7363u}) {
    EXPECT_TRUE(IsRecordedExceptionCode(code)) << std::hex << code;
  }
  // Breakpoint, division by zero, MinGW's own C++ throw, thread naming.
  for (std::uint32_t code : {0x80000003u, 0xC0000094u, 0x20474343u, 0x406D1388u, 0u}) {
    EXPECT_FALSE(IsRecordedExceptionCode(code)) << std::hex << code;
  }
}

TEST(CrashRecordTest, CorePanicRecordCutsLongStacks) {
  const base::TimePoint t = base::Clock::now();
  const std::string head =
      "core-panic heartbeat value=bad value pid=7 ts=" + base::FormatRFC3339Millis(t, base::Zone::kNumeric) +
      "\n";
  EXPECT_EQ(FormatCorePanicRecord("heartbeat", "bad value", "#0 frame", 7, t), head + "#0 frame\n");
  // The limit counts the stack alone, without the head line or the closing newline. A stack of
  // exactly that size stays whole; with four bytes more, "TAIL" is dropped and the record comes
  // out the same.
  const std::string exact(base::kPanicStackBytes, 's');
  EXPECT_EQ(FormatCorePanicRecord("heartbeat", "bad value", exact, 7, t), head + exact + "\n");
  const std::string longer = exact + "TAIL";
  EXPECT_EQ(FormatCorePanicRecord("heartbeat", "bad value", longer, 7, t), head + exact + "\n");
}

// The crash guard is installed once per process, so everything that installs it runs in a child process
// (a death-test child re-runs the test up to the statement, in a fresh process).
class CrashGuardProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashGuardProcessTest, InstallCreatesFolderAppendsAndIgnoresLaterCalls) {
  // The child runs these lines again before it reaches its statement, so both processes must
  // arrive at the same path for the parent to find the child's log.
  const std::string dir = FreshTestDir();
  const std::string log = base::JoinPath(base::JoinPath(dir, "logs"), "crash.log");
  const std::string other = base::JoinPath(dir, "other.log");
  // std::_Exit runs no destructors and flushes no streams, so a record has to be in the file by
  // the time LogCorePanic returns. Exit code 0 shows that the child got to the end of the block.
  EXPECT_EXIT(
      {
        LogCorePanic("before", "dropped", "");  // no path yet
        InstallCrashGuard(log);
        LogCorePanic("first", "one", "#0 a");
        InstallCrashGuard(other);
        InstallCrashGuard("");
        LogCorePanic("second", "two", "#0 b");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(base::Exists(other));
  const std::vector<std::string> lines = Lines(ReadAll(log));
  // Two records of two lines each, a head and its stack. The record logged before the install is
  // dropped, not kept for later.
  ASSERT_EQ(lines.size(), 4u) << ReadAll(log);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("core-panic first value=one pid=\\d+ ts=" + kStamp)))
      << lines[0];
  EXPECT_EQ(lines[1], "#0 a");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("core-panic second value=two pid=\\d+ ts=" + kStamp)))
      << lines[2];
  EXPECT_EQ(lines[3], "#0 b");
}

TEST_F(CrashGuardProcessTest, EmptyPathInstallsNothing) {
  const std::string dir = FreshTestDir();
  const std::string log = base::JoinPath(dir, "crash.log");
  // The empty path uses up the one install, so the real path after it is ignored and neither way
  // of recording creates a file. The exception must still be caught without a log, or the child
  // would not exit with 0.
  EXPECT_EXIT(
      {
        InstallCrashGuard("");
        InstallCrashGuard(log);
        LogCorePanic("task", "value", "");
        base::RunGuarded("task", [] { throw std::runtime_error("boom"); });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(base::Exists(log));
}

TEST_F(CrashGuardProcessTest, KeepsExistingContentAndNeverInterleaves) {
  const std::string dir = FreshTestDir();
  const std::string log = base::JoinPath(dir, "crash.log");
  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  // Must stay below base::kPanicStackBytes, because the parent expects every stack back uncut.
  const std::string stack(3000, 'x');
  EXPECT_EXIT(
      {
        (void)base::WriteFile(log, "old\n");
        InstallCrashGuard(log);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int i = 0; i < kThreads; ++i) {
          // The index is copied because the loop changes it while the threads run; the stack can
          // be shared by reference because all threads are joined before the block ends.
          threads.emplace_back([i, &stack] {
            for (int k = 0; k < kEach; ++k) {
              LogCorePanic("t" + std::to_string(i), "v", stack);
            }
          });
        }
        for (auto& t : threads) {
          t.join();
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> lines = Lines(ReadAll(log));
  // The old line plus 8 * 40 = 320 records of two lines each: 641 lines.
  ASSERT_EQ(lines.size(), 1u + 2u * kThreads * kEach);
  EXPECT_EQ(lines[0], "old");
  const std::regex head("core-panic t[0-7] value=v pid=\\d+ ts=" + kStamp);
  // Heads stand at odd indexes and stacks at the even ones after them, so a record torn by another
  // thread breaks a pair. The count checked above keeps i + 1 in range: the last pair is 639 and
  // 640.
  for (std::size_t i = 1; i < lines.size(); i += 2) {
    ASSERT_TRUE(std::regex_match(lines[i], head)) << "line " << i;
    ASSERT_EQ(lines[i + 1], stack) << "line " << i + 1;
  }
}

// Kept out of line so that its return address marks the throw site in a trace.
#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
    void ThrowFromHere() {
  throw std::runtime_error("boom in task");
}

// The frame addresses of a trace in the "#n 0xADDR ..." form.
std::vector<std::uintptr_t> FrameAddresses(const std::string& trace) {
  std::vector<std::uintptr_t> out;
  const std::regex frame(R"(^#\d+ 0x([0-9A-F]+)\b.*$)");
  for (const std::string& line : Lines(trace)) {
    std::smatch m;
    // Lines of another form are skipped. The group leaves out the 0x, so the digits are read in
    // base 16.
    if (std::regex_match(line, m, frame)) {
      out.push_back(static_cast<std::uintptr_t>(std::stoull(m[1].str(), nullptr, 16)));
    }
  }
  return out;
}

TEST_F(CrashGuardProcessTest, TaskThatThrowsLeavesOneRecordWithTheThrowSite) {
  const std::string dir = FreshTestDir();
  const std::string log = base::JoinPath(dir, "crash.log");
  const std::string where = base::JoinPath(dir, "throw-site.txt");
  // The child writes down the function's address itself, since the program may be loaded at
  // another address in the parent. Join waits for the task, so its record is complete before the
  // second one starts. RunGuarded returns false for a task that threw, and only then is the exit
  // code 0.
  EXPECT_EXIT(
      {
        InstallCrashGuard(log);
        (void)base::WriteFile(where, std::to_string(reinterpret_cast<std::uintptr_t>(&ThrowFromHere)));
        base::GuardedThread task("probe.task", [] { ThrowFromHere(); });
        task.Join();
        // The process goes on, and other tasks still run.
        const bool ok = base::RunGuarded("probe.int", [] { throw 42; });
        std::_Exit(ok ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string text = ReadAll(log);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("core-panic probe\\.task value=boom in task pid=\\d+ ts=" + kStamp)))
      << lines[0];
  const std::size_t second = text.find("core-panic probe.int ");
  ASSERT_NE(second, std::string::npos) << text;
  // The second record must also be the last one.
  EXPECT_EQ(text.find("core-panic", second + 1), std::string::npos) << text;
  EXPECT_NE(text.find("core-panic probe.int value=exception of type int pid="), std::string::npos) << text;

  // The task's trace reaches back to the function that threw, which had long been unwound when the
  // guard caught the exception.
  const std::string task_trace = text.substr(text.find('\n') + 1, second - text.find('\n') - 1);
  const std::uintptr_t fn = std::stoull(ReadAll(where));
  bool found = false;
  // A frame holds a return address, which lies behind the call and so strictly above the
  // function's start. The 1024 bytes are a generous bound for so small a function.
  for (std::uintptr_t a : FrameAddresses(task_trace)) {
    found = found || (a > fn && a < fn + 1024);
  }
  EXPECT_TRUE(found) << "no frame in ThrowFromHere (0x" << std::hex << fn << ") in\n" << task_trace;
  // The extra byte is the newline that the record puts after the stack.
  EXPECT_LE(task_trace.size(), base::kPanicStackBytes + 1);
}

}  // namespace
}  // namespace vantrel::platform
