#include "platform/heartbeat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "platform/clean_quit.h"
#include "platform/crash_guard.h"
#include "platform/tests/test_dir.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using test_support::FreshTestDir;
using test_support::ReadAll;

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
  return cond();
}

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

TEST(HeartbeatTest, RewrittenAtEveryBeatUntilStopped) {
  const std::string dir = FreshTestDir();
  const std::string file = base::JoinPath(dir, "heartbeat.json");
  StopFunc stop = StartHeartbeat(nullptr, dir, 300ms, 0);
  ASSERT_TRUE(Eventually([&] { return base::Exists(file); }));
  // The uptime grows with the beats; a second has passed after about four of them.
  ASSERT_TRUE(Eventually([&] { return ReadAll(file).find("\"uptime_s\":1,") != std::string::npos; }))
      << ReadAll(file);

  // Stop from two threads at once, then once more: harmless, and no beat follows.
  std::thread a(stop);
  std::thread b(stop);
  a.join();
  b.join();
  stop();
  std::this_thread::sleep_for(200ms);  // a beat in progress at the stop may still finish
  ASSERT_TRUE(base::RemoveFile(file).ok());
  std::this_thread::sleep_for(800ms);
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
    auto reads = std::make_shared<std::atomic<int>>(0);
    HeartbeatOptions opt;
    opt.logger = logger;
    opt.dir = dir;
    opt.interval = 20ms;
    opt.mem_limit_mb = 500;
    opt.working_set_mb = [reads, ws = c.working_set] {
      ++*reads;
      return ws;
    };
    StopFunc stop = StartHeartbeat(opt);
    // Each beat reads the working set once for the file, each tick once more for the check.
    ASSERT_TRUE(Eventually([&] { return *reads >= 7; }));
    stop();
    std::this_thread::sleep_for(200ms);
    const int ticks = (*reads - 1) / 2;
    const std::vector<std::string> lines = sink->Lines();
    EXPECT_EQ(CountLines(lines, "msg=\"memory watchdog\""), c.warns ? ticks : 0);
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
  base::LevelVar level(base::Level::kDebug);
  auto [logger, sink] = base::NewMemoryLogger(&level);
  StopFunc stop = StartHeartbeat(logger, dir, 20ms, 0);
  ASSERT_TRUE(Eventually([&] { return CountLines(sink->Lines(), "heartbeat write failed") >= 3; }));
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
  for (std::size_t i = 0; i < block.size(); i += 4096) {
    block[i] = 1;
  }
  EXPECT_GE(SelfWorkingSetMB(), before + 48);
}

TEST(CleanQuitMarkerTest, WholeSecondsWithoutLineEndReplacingOldContent) {
  const std::string dir = FreshTestDir();
  const std::string file = base::JoinPath(dir, "clean-quit.flag");
  ASSERT_TRUE(base::WriteFile(file, "an older and much longer marker content\n").ok());
  ASSERT_TRUE(WriteCleanQuitMarker(dir).ok());
  const std::string text = ReadAll(file);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << text;
  EXPECT_FALSE(WriteCleanQuitMarker(base::JoinPath(dir, "absent")).ok());
}

}  // namespace
}  // namespace vantrel::platform
