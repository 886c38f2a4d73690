/*
 * Runs the heartbeat writer and the clean-quit marker against fresh folders and checks what lands
 * on disk and in a memory logger. Two kinds of time are used. Some tests run on the real clock and
 * poll for the result, while others set a millisecond counter by hand and run the due timers,
 * which makes the expected uptimes exact. The function returned by the start call ends the
 * beating, and the tests call it before judging the final state.
 */
#include "platform/heartbeat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/timer.h"
#include "platform/clean_quit.h"
#include "platform/crash_guard.h"
#include "platform/tests/test_dir.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using test_support::FreshTestDir;
using test_support::ReadAll;

// Has no capture group, so that in the larger pattern built around it group 1 stays the pid and
// group 2 the memory figure. The offset must be numeric: a trailing Z does not match.
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

// Polls `cond` for up to five seconds.
template <typename F>
bool Eventually(F cond) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  // One last look, so that a condition that came true during the final sleep still counts.
  return cond();
}

// Counts lines, not occurrences: a line that holds `part` twice adds one.
int CountLines(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const std::string& l : lines) {
    n += l.find(part) != std::string::npos ? 1 : 0;
  }
  return n;
}

TEST(HeartbeatTest, FirstBeatAtOnceAsOneCompactObject) {
  const std::string dir = FreshTestDir();
  const std::string file = base::JoinPath(dir, "heartbeat.json");
  auto [logger, sink] = base::NewMemoryLogger();
  StopFunc stop = StartHeartbeat(logger, dir, 1h, 0);
  // With an interval of an hour, a file seen within five seconds can only come from the beat at
  // the start, not from a tick.
  ASSERT_TRUE(Eventually([&] { return base::Exists(file); }));
  stop();
  const std::string text = ReadAll(file);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      text, m, std::regex("\\{\"pid\":(\\d+),\"ts\":\"" + kStamp + "\",\"uptime_s\":0,\"mem_mb\":(\\d+)\\}")))
      << text;
  EXPECT_EQ(std::stoll(m[1].str()), CurrentProcessId());
  EXPECT_GT(std::stoll(m[2].str()), 0);  // the test process is resident
  EXPECT_FALSE(base::Exists(file + ".tmp"));
  EXPECT_TRUE(sink->Lines().empty());
}

// Time moved by hand: the clock of the uptime and of a manual timer service.
struct ManualTime {
  // Shared, so that copies of `now` read the same counter as this struct.
  std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(0);
  // Initialised from `ms` and used by `timers`, so the three members must stay declared in this
  // order.
  std::function<std::chrono::steady_clock::time_point()> now = [ms = ms] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*ms));
  };
  std::shared_ptr<base::TimerService> timers = base::TimerService::Manual(now);

  // Takes an absolute time, not a step. The clock is set before the timers run, so their callbacks
  // already see the new time.
  void At(std::int64_t t_ms) {
    *ms = t_ms;
    timers->RunDue();
  }
};

TEST(HeartbeatTest, RewrittenAtEveryTickUntilStopped) {
  const std::string dir = FreshTestDir();
  const std::string file = base::JoinPath(dir, "heartbeat.json");
  ManualTime time;
  HeartbeatOptions opt;
  opt.dir = dir;
  opt.interval = 5s;
  opt.now = time.now;
  // A raw pointer: `time` keeps the ownership and must live as long as the heartbeat uses the
  // service.
  opt.timers = time.timers.get();
  StopFunc stop = StartHeartbeat(opt);
  time.At(0);
  EXPECT_NE(ReadAll(file).find("\"uptime_s\":0,"), std::string::npos);
  struct Step {
    std::int64_t at_ms;
    int uptime_s;  // the file's after the step
  };
  // Ticks fixed to multiples of 5 s would have one due at 20000, and the file would show 22 at
  // 22499. The 17 there shows that the interval counts from the late tick: 17500 + 5000 = 22500.
  for (const Step step : {
           Step{4999, 0},    // before the first tick
           Step{5999, 5},    // the tick, its uptime cut to whole seconds
           Step{17500, 17},  // a slow moment: the ticks missed are dropped, not caught up
           Step{22499, 17},  // the next tick is an interval after the late one
           Step{22500, 22},
       }) {
    SCOPED_TRACE(step.at_ms);
    time.At(step.at_ms);
    // The comma closes the number, so an expected 5 cannot match 50 or 59.
    EXPECT_NE(ReadAll(file).find("\"uptime_s\":" + std::to_string(step.uptime_s) + ","), std::string::npos)
        << ReadAll(file);
  }

  // Stop from two threads at once, then once more: harmless, and no beat follows.
  std::thread a(stop);
  std::thread b(stop);
  a.join();
  b.join();
  stop();
  // With the file gone, a beat after the stop would show by creating it again; 60000 is far past
  // the tick that was due at 27500.
  ASSERT_TRUE(base::RemoveFile(file).ok());
  time.At(60000);
  EXPECT_FALSE(base::Exists(file));
}

TEST(HeartbeatTest, MemoryWatchdogWarnsAtEveryTickStrictlyAboveTheLimit) {
  struct Case {
    std::int64_t working_set;
    bool warns;
  };
  for (const Case c : {Case{500, false}, Case{501, true}}) {
    SCOPED_TRACE(c.working_set);
    const std::string dir = FreshTestDir();
    auto [logger, sink] = base::NewMemoryLogger();
    ManualTime time;
    HeartbeatOptions opt;
    opt.logger = logger;
    opt.dir = dir;
    opt.interval = 5s;
    opt.mem_limit_mb = 500;
    // A supplied reading in place of the real one puts the test exactly on the limit and one above
    // it.
    opt.working_set_mb = [ws = c.working_set] { return ws; };
    opt.now = time.now;
    opt.timers = time.timers.get();
    StopFunc stop = StartHeartbeat(opt);
    time.At(0);
    EXPECT_TRUE(sink->Lines().empty()) << "the check first runs at the first tick";
    for (int i = 1; i <= 3; ++i) {
      time.At(std::int64_t{i} * 5000);
    }
    stop();
    const std::vector<std::string> lines = sink->Lines();
    // Ticks at 5000, 10000 and 15000 give three warnings: one is logged per tick, not just when
    // the limit is first crossed.
    EXPECT_EQ(CountLines(lines, "msg=\"memory watchdog\""), c.warns ? 3 : 0);
    if (c.warns) {
      EXPECT_NE(lines[0].find("level=WARN msg=\"memory watchdog\" working_set_mb=501 limit_mb=500"),
                std::string::npos)
          << lines[0];
    }
    EXPECT_NE(
        ReadAll(base::JoinPath(dir, "heartbeat.json")).find("\"mem_mb\":" + std::to_string(c.working_set)),
        std::string::npos);
  }
}

TEST(HeartbeatTest, MissingFolderLogsEveryBeatAndWritesNothing) {
  const std::string dir = base::JoinPath(FreshTestDir(), "absent");
  // The failures are logged at DEBUG, so the logger has to let that level through.
  base::LevelVar level(base::Level::kDebug);
  auto [logger, sink] = base::NewMemoryLogger(&level);
  StopFunc stop = StartHeartbeat(logger, dir, 20ms, 0);
  // Three failures show that a failed write does not end the beating. The init-capture is there
  // because C++17 lambdas cannot capture a structured binding directly.
  ASSERT_TRUE(
      Eventually([&sink = sink] { return CountLines(sink->Lines(), "heartbeat write failed") >= 3; }));
  stop();
  const std::vector<std::string> lines = sink->Lines();
  EXPECT_NE(lines[0].find("level=DEBUG msg=\"heartbeat write failed\" err="), std::string::npos) << lines[0];
  EXPECT_FALSE(base::Exists(dir));
}

TEST(HeartbeatTest, SelfWorkingSetIsPlausible) {
  const std::int64_t before = SelfWorkingSetMB();
  EXPECT_GT(before, 0);
  // Touch 64 MiB and see the figure follow.
  std::vector<char> block(64 << 20);
  // One write per 4 KiB page is enough to make the whole block resident.
  for (std::size_t i = 0; i < block.size(); i += 4096) {
    block[i] = 1;
  }
  // Asks for 48 of the 64 MiB, which leaves room for other pages of the process being released
  // meanwhile.
  EXPECT_GE(SelfWorkingSetMB(), before + 48);
}

TEST(CleanQuitMarkerTest, WholeSecondsWithoutLineEndReplacingOldContent) {
  const std::string dir = FreshTestDir();
  const std::string file = base::JoinPath(dir, "clean-quit.flag");
  // Longer than a timestamp, so a write that did not truncate would leave a tail and fail the
  // match below.
  ASSERT_TRUE(base::WriteFile(file, "an older and much longer marker content\n").ok());
  ASSERT_TRUE(WriteCleanQuitMarker(dir).ok());
  const std::string text = ReadAll(file);
  // The whole text must match, so a line end or a fraction of a second fails; either Z or a
  // numeric offset will do.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << text;
  EXPECT_FALSE(WriteCleanQuitMarker(base::JoinPath(dir, "absent")).ok());
}

}  // namespace
}  // namespace vantrel::platform
