#include "supervisor.h"

#include <gtest/gtest.h>

#include "files.h"
#include "tests/fake_system.h"
#include "text.h"

namespace vantrel::watchdog {
namespace {

using testing::FakeSystem;
using testing::kForever;
using testing::SimulationOver;

constexpr char kLogDir[] = "L\\Vantrel\\logs";
constexpr std::uint32_t kAccessViolation = 0xC0000005;

// Runs the supervisor until it returns (true) or the simulated clock passes stop_at (false).
bool Supervise(FakeSystem& sys, const std::string& app = "") {
  try {
    RunSupervisor(sys, kLogDir, sys.log, app);
    return true;
  } catch (const SimulationOver&) {
    return false;
  }
}

// The time of the first log line that starts with `prefix` at or after `from`; -1 when there is none.
double TimeOf(const FakeSystem& sys, const std::string& prefix, double from = 0) {
  for (const auto& l : sys.Lines()) {
    if (l.t >= from && l.text.rfind(prefix, 0) == 0) {
      return l.t;
    }
  }
  return -1;
}

int Count(const FakeSystem& sys, const std::string& prefix) {
  int n = 0;
  for (const auto& l : sys.Lines()) {
    n += l.text.rfind(prefix, 0) == 0;
  }
  return n;
}

TEST(SupervisorTest, PassiveWatchRestartsAKilledInstanceAfterTheRelaunchWindow) {
  FakeSystem sys;
  sys.procs.push_back({77, "Vantrel.exe", -50, 10.3});
  sys.procs.push_back({78, "QuickLook.exe", -50, kForever});
  sys.stop_at = 30;
  EXPECT_FALSE(Supervise(sys));

  EXPECT_EQ(sys.Lines().front().text, "=== supervisor started 2026-01-01T08:00:00.000+08:00 ===");
  EXPECT_EQ(TimeOf(sys, "supervisor: Vantrel.exe 已在运行，转为被动监视"), 0);
  // The death at 10.3 s is seen as it happens.
  EXPECT_EQ(TimeOf(sys, "supervisor: Vantrel.exe 消失，检查退出性质"), 10.3);
  const double launched = TimeOf(sys, "supervisor: 已拉起 Vantrel.exe pid=");
  EXPECT_NEAR(launched, 11.8, 0.15);  // the relaunch window, then at once
  EXPECT_EQ(TimeOf(sys, "  SUSPECT QuickLook.exe"), launched);
  EXPECT_EQ(TimeOf(sys, "=== 快照结束 ==="), launched);
  EXPECT_EQ(sys.launches.size(), 1u);
}

// A program watched all day costs the supervisor nothing while it runs: it sleeps on the processes, and
// lists processes again only when one has ended. Only one it cannot open is looked for every 2 seconds.
TEST(SupervisorTest, PassiveWatchListsProcessesOnlyWhenAnInstanceEnds) {
  struct Case {
    const char* what;
    std::vector<FakeSystem::Proc> running;
    double seen;   // when the end of the last one is logged
    int listings;  // listings taken before that
  };
  FakeSystem::Proc blind{77, "Vantrel.exe", -50, 10.3};
  blind.waitable = false;
  const Case cases[] = {
      {"one instance", {{77, "Vantrel.exe", -50, 3600.3}}, 3600.3, 1},
      {"two instances", {{77, "Vantrel.exe", -50, 600.3}, {78, "Vantrel.exe", -40, 1200.7}}, 1200.7, 2},
      {"an instance that cannot be opened", {blind}, 12, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem sys;
    sys.procs = c.running;
    sys.stop_at = c.seen + 1;
    int listings = -1;
    sys.At(c.seen - 0.01, [&] { listings = sys.listings; });
    EXPECT_FALSE(Supervise(sys));
    EXPECT_EQ(TimeOf(sys, "supervisor: Vantrel.exe 消失，检查退出性质"), c.seen);
    EXPECT_EQ(listings, c.listings);
  }
}

TEST(SupervisorTest, OrderlyQuitEndsSupervisingAndConsumesTheMarker) {
  {  // watched passively: the marker is found as the instance ends
    FakeSystem sys;
    sys.procs.push_back({77, "Vantrel.exe", -50, 5});
    sys.At(5, [&] { sys.WriteMarker(sys.marker, sys.Wall(5)); });
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(TimeOf(sys, "supervisor: 检测到正常退出标记，监督进程退出"), 5);
    EXPECT_FALSE(sys.FileExists(sys.marker));
    EXPECT_TRUE(sys.launches.empty());
  }
  {  // its own child: ends right after the child
    FakeSystem sys;
    sys.plans.push_back({42, 0, true});
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(sys.Text(),
              "=== supervisor started 2026-01-01T08:00:00.000+08:00 ===\n"
              "supervisor: 已拉起 Vantrel.exe pid=1000\n"
              "supervisor: Vantrel.exe 退出 code=0 uptime=42s\n"
              "supervisor: 正常退出（用户从托盘退出），监督进程退出\n");
    EXPECT_FALSE(sys.FileExists(sys.marker));
  }
}

TEST(SupervisorTest, MarkerFromAnEarlierRunIsDeletedAtStart) {
  FakeSystem sys;
  sys.WriteMarker(sys.marker, sys.Wall(-3600));
  sys.plans.push_back({5, 1, false});
  sys.stop_at = 10;
  EXPECT_FALSE(Supervise(sys));
  EXPECT_EQ(Count(sys, "supervisor: 正常退出"), 0);
  EXPECT_EQ(Count(sys, "supervisor: Vantrel.exe 退出 waitErr=exit status 1 code=1 uptime=5s"), 1);
}

TEST(SupervisorTest, CrashLoopIsSlowedDownToOneStartInTenSeconds) {
  FakeSystem sys;
  for (int i = 0; i < 3; ++i) {
    sys.plans.push_back({0.8, kAccessViolation, false});
  }
  sys.plans.push_back({40, 0, true});
  EXPECT_TRUE(Supervise(sys));

  ASSERT_EQ(sys.launches.size(), 4u);
  for (std::size_t i = 1; i < sys.launches.size(); ++i) {
    // crash, 1.5 s relaunch window, 10 s delay
    EXPECT_NEAR(sys.launches[i] - sys.launches[i - 1], 0.8 + 1.5 + 10, 0.15) << i;
  }
  EXPECT_EQ(
      Count(sys, "supervisor: Vantrel.exe 退出 waitErr=exit status 0xc0000005 code=3221225477 uptime=1s"), 3);
  EXPECT_EQ(Count(sys, "supervisor: 运行过短（1s），疑似崩溃循环，10s 后重启"), 3);
  EXPECT_EQ(Count(sys, "supervisor: 10s 秒后重启 Vantrel.exe"), 3);
  EXPECT_EQ(Count(sys, "supervisor: 正常退出（用户从托盘退出），监督进程退出"), 1);
}

TEST(SupervisorTest, UptimeIsRoundedBeforeTheDelayIsChosen) {
  struct Case {
    double lifetime;
    const char* uptime;
    bool short_run;
    double gap;  // from one start to the next
  };
  for (const Case& c : {Case{29.4, "29s", true, 29.4 + 1.5 + 10}, Case{29.6, "30s", false, 29.6 + 1.5 + 3},
                        Case{0.4, "0s", true, 0.4 + 1.5 + 10}, Case{3725, "1h2m5s", false, 3725 + 1.5 + 3}}) {
    FakeSystem sys;
    sys.stop_at = 10000;
    sys.plans.push_back({c.lifetime, 2, false});
    sys.plans.push_back({1, 0, true});
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(Count(sys, std::string("supervisor: Vantrel.exe 退出 waitErr=exit status 2 code=2 uptime=") +
                             c.uptime),
              1)
        << c.lifetime;
    EXPECT_EQ(Count(sys, "supervisor: 运行过短"), c.short_run ? 1 : 0) << c.lifetime;
    EXPECT_EQ(Count(sys, c.short_run ? "supervisor: 10s 秒后重启 Vantrel.exe"
                                     : "supervisor: 3s 秒后重启 Vantrel.exe"),
              1);
    ASSERT_EQ(sys.launches.size(), 2u);
    EXPECT_NEAR(sys.launches[1] - sys.launches[0], c.gap, 0.15) << c.lifetime;
  }
}

TEST(SupervisorTest, UpdateRestartIsWatchedInsteadOfRestarted) {
  FakeSystem sys;
  sys.plans.push_back({2, 0, false});
  sys.procs.push_back({500, "Vantrel.exe", 2.6, 9});  // the updated program, started by the updater
  sys.At(9, [&] { sys.WriteMarker(sys.marker, sys.Wall(9)); });
  EXPECT_TRUE(Supervise(sys));
  EXPECT_EQ(sys.launches.size(), 1u);
  EXPECT_NEAR(TimeOf(sys, "supervisor: 检测到 Vantrel.exe 新实例（更新重启），转为被动监视"), 2.6, 0.05);
  EXPECT_GT(TimeOf(sys, "supervisor: Vantrel.exe 已在运行，转为被动监视"), 0);
  EXPECT_EQ(TimeOf(sys, "supervisor: 检测到正常退出标记，监督进程退出"), 9);
}

TEST(SupervisorTest, ProgramStartedDuringTheDelayIsWatchedNotStartedTwice) {
  FakeSystem sys;
  sys.plans.push_back({1, kAccessViolation, false});
  sys.procs.push_back({600, "Vantrel.exe", 6, 20});  // the user starts it by hand while we wait
  sys.At(20, [&] { sys.WriteMarker(sys.marker, sys.Wall(20)); });
  EXPECT_TRUE(Supervise(sys));
  EXPECT_EQ(sys.launches.size(), 1u);
  EXPECT_NEAR(TimeOf(sys, "supervisor: 重启前发现 Vantrel.exe 已在运行，转被动监视"), 12.5, 0.15);
  EXPECT_EQ(Count(sys, "supervisor: 检测到正常退出标记，监督进程退出"), 1);
}

TEST(SupervisorTest, EndsAtOnceWhenItCannotSupervise) {
  {
    FakeSystem sys;
    sys.mutex_taken = true;
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(sys.Text(),
              "=== supervisor started 2026-01-01T08:00:00.000+08:00 ===\n"
              "supervisor 已在运行，本实例退出\n");
    EXPECT_EQ(sys.t, 0);
  }
  {
    FakeSystem sys;
    sys.files.erase("C:\\Program\\Vantrel.exe");
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(sys.Lines().back().text, "supervisor: app not found: C:\\Program\\Vantrel.exe");
  }
  {
    FakeSystem sys;
    sys.own_exe.reset();
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(sys.Lines().back().text,
              "supervisor: resolve own exe failed: The specified module could not be found.");
  }
}

TEST(SupervisorTest, FailedStartsAreRetriedEveryTenSecondsAndOutputLossIsLogged) {
  FakeSystem sys;
  sys.failing_launches = 2;
  sys.output_log_fails = true;
  sys.plans.push_back({kForever});
  sys.stop_at = 40;
  EXPECT_FALSE(Supervise(sys));
  EXPECT_EQ(Count(sys,
                  "supervisor: 拉起 Vantrel.exe 失败: start C:\\Program\\Vantrel.exe: The system cannot find "
                  "the file specified.（10 秒后重试）"),
            2);
  EXPECT_EQ(Count(sys,
                  "supervisor: open stderr log failed: open L\\Vantrel\\logs\\supervised-stderr.log: "
                  "Access is denied."),
            3);
  ASSERT_EQ(sys.launches.size(), 1u);
  EXPECT_EQ(sys.launches[0], 20);
}

TEST(SupervisorTest, RunningProgramIsRecognisedWhateverItsFileIsCalled) {
  struct Case {
    const char* running;  // the name the listing reports
    const char* app;      // the -app option
    bool holds_lock;      // its instance window can be found
  };
  const Case cases[] = {
      {"vantrel.exe", "", false},                    // started from a copy spelt in lower case
      {"VANTREL.EXE", "", false},                    //
      {"Vantrel.exe", "D:\\x\\vantrel.EXE", false},  // an -app path spelt otherwise
      {"Vantrel-portable.exe", "", true},            // a renamed copy: found by its single-instance lock
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.files["D:\\x\\vantrel.EXE"] = {"MZ", 0};
    sys.procs.push_back({77, c.running, -50, 20, 4, 1, true, c.holds_lock});
    sys.At(20, [&] { sys.WriteMarker(sys.marker, sys.Wall(20)); });
    // A start of our own would hand its command line over to the running one and end at once.
    for (int i = 0; i < 20; ++i) {
      sys.plans.push_back({0.5, 0, false});
    }
    sys.stop_at = 120;
    EXPECT_TRUE(Supervise(sys, c.app)) << c.running;
    EXPECT_TRUE(sys.launches.empty()) << c.running << "\n" << sys.Text();
    EXPECT_EQ(
        TimeOf(sys, "supervisor: " + BaseName(c.app[0] ? c.app : "Vantrel.exe") + " 已在运行，转为被动监视"),
        0)
        << c.running;
    EXPECT_EQ(TimeOf(sys, "supervisor: 检测到正常退出标记，监督进程退出"), 20) << c.running;
  }
}

TEST(SupervisorTest, StartThatHandsOverLeadsToWatchingTheRunningProgram) {
  FakeSystem sys;
  // Started by hand a moment after the supervisor looked, under another name.
  sys.procs.push_back({77, "Vantrel-portable.exe", 0.001, 30, 4, 1, true, true});
  sys.At(30, [&] { sys.WriteMarker(sys.marker, sys.Wall(30)); });
  sys.plans.push_back({0.5, 0, false});  // ours finds the lock taken, hands over and ends
  sys.plans.push_back({0.5, 0, false});
  EXPECT_TRUE(Supervise(sys));
  EXPECT_EQ(sys.launches.size(), 1u) << sys.Text();
  EXPECT_EQ(TimeOf(sys, "supervisor: 检测到 Vantrel.exe 新实例（更新重启），转为被动监视"), 0.5);
  EXPECT_EQ(TimeOf(sys, "supervisor: Vantrel.exe 已在运行，转为被动监视"), 0.5);
  EXPECT_EQ(Count(sys, "supervisor: 运行过短"), 0);
  EXPECT_EQ(TimeOf(sys, "supervisor: 检测到正常退出标记，监督进程退出"), 30);
}

// --- Faults of the plain design that are mended here.

TEST(SupervisorTest, MarkerOlderThanTheWatchedInstanceDoesNotHideACrash) {
  FakeSystem sys;
  sys.procs.push_back({77, "Vantrel.exe", -100, 5});
  // Appears after the start-up clean-up, but was written long before the instance started.
  sys.At(3, [&] { sys.WriteMarker(sys.marker, sys.Wall(-500)); });
  sys.stop_at = 20;
  EXPECT_FALSE(Supervise(sys));
  EXPECT_EQ(Count(sys, "supervisor: 忽略早于实例启动的正常退出标记"), 1);
  EXPECT_EQ(Count(sys, "supervisor: 检测到正常退出标记"), 0);
  EXPECT_EQ(sys.launches.size(), 1u);
  EXPECT_FALSE(sys.FileExists(sys.marker));
}

TEST(SupervisorTest, OrderlyQuitCountsAfterTheClockWasSetBack) {
  for (const bool own_child : {false, true}) {
    FakeSystem sys;
    if (own_child) {
      sys.plans.push_back({40, 0, true});
    } else {
      sys.procs.push_back({77, "Vantrel.exe", -50, 40});
      sys.At(40, [&] { sys.WriteMarker(sys.marker, sys.Wall(40)); });
    }
    sys.At(10, [&] { sys.wall_origin -= 3600; });  // a time sync steps the clock back an hour
    sys.stop_at = 120;
    EXPECT_TRUE(Supervise(sys)) << own_child << "\n" << sys.Text();
    EXPECT_EQ(sys.launches.size(), own_child ? 1u : 0u) << own_child;
    EXPECT_EQ(Count(sys, "supervisor: 忽略早于实例启动的正常退出标记"), 0) << own_child;
    EXPECT_EQ(Count(sys, own_child ? "supervisor: 正常退出（用户从托盘退出），监督进程退出"
                                   : "supervisor: 检测到正常退出标记，监督进程退出"),
              1)
        << own_child;
  }
}

TEST(SupervisorTest, FailedProcessListingIsNotMistakenForAnEnd) {
  FakeSystem sys;
  sys.procs.push_back({77, "Vantrel.exe", -100, 5});
  sys.procs.push_back({78, "Vantrel.exe", -100, 30});
  sys.At(30, [&] { sys.WriteMarker(sys.marker, sys.Wall(30)); });
  // At start, and when one of the two instances has ended, the listing fails for a while.
  sys.listing_fails = [](double t) { return t < 1 || (t >= 4 && t < 9); };
  EXPECT_TRUE(Supervise(sys));
  EXPECT_TRUE(sys.launches.empty());
  EXPECT_EQ(Count(sys, "supervisor: Vantrel.exe 消失"), 1);
  EXPECT_GE(TimeOf(sys, "supervisor: Vantrel.exe 消失"), 30);
  EXPECT_EQ(Count(sys, "process listing failed, retrying"), 2);
  EXPECT_EQ(Count(sys, "process listing works again"), 2);
}

TEST(SupervisorTest, RelaunchWindowWithoutAWorkingListingWaitsForOne) {
  FakeSystem sys;
  sys.plans.push_back({2, 0, false});
  sys.procs.push_back({500, "Vantrel.exe", 2.5, 9});
  sys.At(9, [&] { sys.WriteMarker(sys.marker, sys.Wall(9)); });
  sys.listing_fails = [](double t) { return t >= 2 && t < 5; };
  EXPECT_TRUE(Supervise(sys));
  EXPECT_EQ(sys.launches.size(), 1u);  // the new instance is found, not started a second time
  EXPECT_EQ(Count(sys, "supervisor: 检测到 Vantrel.exe 新实例（更新重启），转为被动监视"), 1);
}

TEST(SupervisorTest, OnlyInstancesOfThisLogonSessionCount) {
  {  // another user's program: ours is started
    FakeSystem sys;
    sys.procs.push_back({77, "Vantrel.exe", -100, kForever, 4, 2});
    sys.plans.push_back({3, 0, true});
    EXPECT_TRUE(Supervise(sys));
    EXPECT_EQ(sys.launches.size(), 1u);
    EXPECT_EQ(Count(sys, "supervisor: Vantrel.exe 已在运行"), 0);
  }
  {  // a process whose session cannot be read is taken as ours
    FakeSystem sys;
    sys.procs.push_back({77, "Vantrel.exe", -100, 3, 4, std::nullopt});
    sys.At(3, [&] { sys.WriteMarker(sys.marker, sys.Wall(3)); });
    EXPECT_TRUE(Supervise(sys));
    EXPECT_TRUE(sys.launches.empty());
  }
}

TEST(SupervisorTest, MarkerIsLookedForWhereTheMainProgramWritesIt) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool portable;
    const char* marker;
  };
  const Case cases[] = {
      {"standard", {{"LOCALAPPDATA", "L"}, {"APPDATA", "R"}}, false, "L\\Vantrel\\logs\\clean-quit.flag"},
      {"portable", {{"LOCALAPPDATA", "L"}}, true, "C:\\Program\\logs\\clean-quit.flag"},
      {"no LOCALAPPDATA", {{"APPDATA", "R"}}, false, "R\\Vantrel\\logs\\clean-quit.flag"},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.env = c.env;
    if (c.portable) {
      sys.files["C:\\Program\\config.json"] = {"{}", 0};
    }
    sys.marker = c.marker;
    sys.plans.push_back({3, 0, true});
    sys.stop_at = 30;
    EXPECT_TRUE(Supervise(sys)) << c.name;
    EXPECT_EQ(sys.launches.size(), 1u) << c.name;
    EXPECT_FALSE(sys.FileExists(c.marker)) << c.name;
  }
}

TEST(SupervisorTest, LogIsRotatedAtStartAboveFiveMebibytes) {
  for (std::uint64_t size : {kMaxLogSize, kMaxLogSize + 1}) {
    FakeSystem sys;
    sys.files[sys.log] = {std::string(size, 'x'), 0};
    sys.files[sys.log + ".old"] = {"older", 0};
    RotateLog(sys, sys.log);
    const bool rotated = size > kMaxLogSize;
    EXPECT_EQ(sys.FileExists(sys.log), !rotated) << size;
    EXPECT_EQ(*sys.FileSize(sys.log + ".old"), rotated ? size : 5u) << size;
  }
  FakeSystem empty;
  RotateLog(empty, empty.log);  // nothing there: nothing happens
  EXPECT_FALSE(empty.FileExists(empty.log + ".old"));
}

TEST(SupervisorTest, LogFolderFallsBackToTheCurrentFolder) {
  struct NoDirs : FakeSystem {
    bool CreateDirectories(const std::string&) override { return false; }
  };
  NoDirs sys;
  EXPECT_EQ(ResolveLogDir(sys), ".");
  FakeSystem ok;
  EXPECT_EQ(ResolveLogDir(ok), "L\\Vantrel\\logs");
  ok.env.clear();
  EXPECT_EQ(ResolveLogDir(ok), "Vantrel\\logs");
}

}  // namespace
}  // namespace vantrel::watchdog
