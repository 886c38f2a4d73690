#include "watcher.h"

#include <gtest/gtest.h>

#include "tests/fake_system.h"

namespace vantrel::watchdog {
namespace {

using testing::FakeSystem;
using testing::kForever;

TEST(WatcherTest, SnapshotListsSuspectsByNameWithTheirStartTimes) {
  FakeSystem sys;
  sys.procs.push_back({11, "360tray.exe", -3600, kForever, 4});
  sys.procs.push_back({12, "notepad.exe", -10, kForever, 4});
  sys.procs.push_back({13, "QuickLook.exe", -59.5, kForever, 8});
  sys.procs.push_back({14, "360tray.exe", -1, kForever, 11, 1, false});  // start time unreadable
  sys.procs.push_back({15, "ExtraordinarilyLongNameOfSomeDiskCleaner.exe", 0, kForever, 4});
  LogSuspectSnapshot(sys, sys.log, "S");
  EXPECT_EQ(sys.files[sys.log].content,
            "[S] 进程总数=5\n"
            "[S]   SUSPECT 360tray.exe                              pid=11 ppid=4 启动=07:00:00\n"
            "[S]   SUSPECT 360tray.exe                              pid=14 ppid=11 启动=?\n"
            "[S]   SUSPECT QuickLook.exe                            pid=13 ppid=8 启动=07:59:00\n"
            "[S]   SUSPECT ExtraordinarilyLongNameOfSomeDiskCleaner.exe pid=15 ppid=4 启动=08:00:00\n"
            "[S] === 快照结束 ===\n\n");
}

TEST(WatcherTest, LogsAppearancesAndDisappearancesOfTheMainProgram) {
  FakeSystem sys;
  sys.procs.push_back({7, "Vantrel.exe", -5, 3});
  sys.procs.push_back({9, "Vantrel.exe", -4, 3});
  sys.procs.push_back({21, "Vantrel.exe", 5, kForever});
  sys.procs.push_back({22, "Vantrel.exe", 5, kForever, 4, 3});  // another logon session
  sys.listing_fails = [](double t) { return t >= 7.5 && t < 8.5; };
  RunWatcher(sys, sys.log, 6);
  EXPECT_EQ(sys.Text(),
            "=== watchdog started 2026-01-01T08:00:00.000+08:00 ===\n"
            "Vantrel.exe 出现 (PID=[7 9 ])\n"
            "*** Vantrel.exe 消失！立即抓取进程快照 ***\n"
            "进程总数=0\n"
            "=== 快照结束 ===\n"
            "\n"
            "Vantrel.exe 出现 (PID=[21 ])\n"
            "process listing failed, retrying\n"
            "process listing works again\n");
  // The disappearance and its snapshot carry one stamp, taken after the listing.
  EXPECT_NE(sys.files[sys.log].content.find("[2026-01-01T08:00:04.000+08:00] *** Vantrel.exe"),
            std::string::npos);
  EXPECT_NE(sys.files[sys.log].content.find("[2026-01-01T08:00:04.000+08:00] === 快照结束"),
            std::string::npos);
}

}  // namespace
}  // namespace vantrel::watchdog
