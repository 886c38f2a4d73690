#include "supervisor.h"

#include <algorithm>

#include "files.h"
#include "text.h"
#include "watcher.h"

namespace vantrel::watchdog {

namespace {

constexpr char kDefaultApp[] = "Vantrel.exe";
// A passive watch waits on the instances' processes and lists processes again when one has ended. Only
// an instance it cannot wait for (another user's process, say) is listed for again this often.
constexpr double kPassivePollSeconds = 2.0;
constexpr double kRelaunchWindowSeconds = 1.5;
constexpr double kRelaunchPollSeconds = 0.1;
constexpr double kLaunchRetrySeconds = 10.0;
constexpr std::int64_t kShortRunSeconds = 30;
constexpr std::int64_t kRestartDelaySeconds = 3;
constexpr std::int64_t kShortRunDelaySeconds = 10;
// A marker is older than the instance it is tested for only when it predates the start of the watch by
// more than this: file systems with coarse time stamps (FAT keeps 2 seconds) round the time of writing,
// and a program may write its marker a moment before a supervisor that starts just then sees it.
constexpr double kMarkerClockSlack = 2.0;
// The instance of the main program that holds its single-instance lock answers a second start through
// a hidden window of this class. Its owner is the running program whatever its executable is called.
constexpr char kInstanceWindowClass[] = "VantrelGuiApp:Vantrel";

// The running instances of the supervised program: the processes of its name and the holder of its
// single-instance lock. A second start of the program hands its command line to the holder and ends,
// so while a holder runs, starting the program only opens the holder's settings window: the holder is
// what there is to watch.
std::vector<ProcInfo> ProgramInstances(System& sys, const ProcessList& list, const std::string& name,
                                       std::optional<std::uint32_t> session) {
  std::vector<ProcInfo> out = Instances(sys, list, name, session);
  const auto holder = sys.WindowOwner(kInstanceWindowClass);
  if (!holder || std::any_of(out.begin(), out.end(), [&](const ProcInfo& p) { return p.pid == *holder; })) {
    return out;
  }
  for (const ProcInfo& p : list.procs) {
    if (p.pid == *holder) {
      ProcInfo found = p;
      if (found.start_epoch <= 0) {
        found.start_epoch = sys.StartTime(p.pid);
      }
      out.push_back(std::move(found));
      break;
    }
  }
  return out;
}

class Supervisor {
 public:
  Supervisor(System& sys, std::string log_path)
      : sys_(sys),
        log_path_(std::move(log_path)),
        lister_(sys_, log_path_),
        session_(sys_.CurrentSession()) {}

  void Run(const std::string& log_dir, const std::string& app) {
    WatcherLog(sys_, log_path_, Format("=== supervisor started %s ===\n", NowStamp(sys_).c_str()));
    if (!AcquireSupervisorMutex(sys_)) {
      Log("supervisor 已在运行，本实例退出");
      return;
    }
    app_ = app;
    if (app_.empty()) {
      std::string error;
      const auto own = sys_.OwnExePath(error);
      if (!own) {
        Log(Format("supervisor: resolve own exe failed: %s", error.c_str()));
        return;
      }
      app_ = JoinPath(DirName(*own), kDefaultApp);
    }
    if (!sys_.FileExists(app_)) {
      Log(Format("supervisor: app not found: %s", app_.c_str()));
      return;
    }
    name_ = BaseName(app_);
    marker_ = JoinPath(ResolveMarkerDir(sys_, app_, log_dir), kMarkerName);
    output_log_ = JoinPath(log_dir, kOutputLogName);
    sys_.RemoveFile(marker_);  // one left from an earlier run must not count

    for (;;) {
      const ProcessList list = lister_.Reliable();
      const auto running = ProgramInstances(sys_, list, name_, session_);
      const bool done = running.empty() ? Launch() : WatchPassively(running);
      if (done) {
        return;
      }
    }
  }

 private:
  void Log(const std::string& line) {
    WatcherLog(sys_, log_path_, Format("[%s] %s\n", NowStamp(sys_).c_str(), line.c_str()));
  }

  std::vector<ProcInfo> RunningInstances() {
    return ProgramInstances(sys_, lister_.Reliable(), name_, session_);
  }
  bool Running() { return !RunningInstances().empty(); }

  // Tests for the marker and deletes it. `since` is the Monotonic time at which this supervisor began
  // to watch, or started, the instance that has just ended; a marker written before then was left by an
  // earlier run and does not count. The two times are never compared on the wall clock, which a time
  // sync may step back or forth while the program runs: the marker's age is read on the wall clock right
  // now, a moment after it was written, and the length of the watch on a clock that does not step.
  bool TakeMarker(double since) {
    if (!sys_.FileExists(marker_)) {
      return false;
    }
    const auto written = sys_.ModifiedTime(marker_);
    sys_.RemoveFile(marker_);
    if (written) {
      const double age = sys_.Now() - *written;
      const double watched = sys_.Monotonic() - since;
      if (age > watched + kMarkerClockSlack) {
        Log("supervisor: 忽略早于实例启动的正常退出标记");
        return false;
      }
    }
    return true;
  }

  // Watches instances that this supervisor did not start. True when supervising ends. The supervisor
  // sleeps on the instances' processes; the end of one is seen as it happens, and only then does a
  // listing decide whether any instance still runs (another may have started meanwhile).
  bool WatchPassively(std::vector<ProcInfo> running) {
    const double since = sys_.Monotonic();
    Log(Format("supervisor: %s 已在运行，转为被动监视", name_.c_str()));
    do {
      sys_.WaitForAnyExit(running, kPassivePollSeconds);
      running = RunningInstances();
    } while (!running.empty());
    Log(Format("supervisor: %s 消失，检查退出性质", name_.c_str()));
    if (TakeMarker(since)) {
      Log("supervisor: 检测到正常退出标记，监督进程退出");
      return true;
    }
    if (WaitForRelaunch(sys_, log_path_, name_, kRelaunchWindowSeconds)) {
      Log(Format("supervisor: 检测到 %s 新实例（更新重启），继续被动监视", name_.c_str()));
      return false;
    }
    LogSuspectSnapshot(sys_, log_path_, NowStamp(sys_));
    return Launch();
  }

  // Starts the program and waits for it. True when supervising ends.
  bool Launch() {
    sys_.RemoveFile(marker_);
    const double t0 = sys_.Monotonic();
    LaunchResult launched = sys_.Launch(app_, output_log_);
    if (!launched.output_error.empty()) {
      Log(Format("supervisor: open stderr log failed: %s", launched.output_error.c_str()));
    }
    if (!launched.child) {
      Log(Format("supervisor: 拉起 %s 失败: %s（10 秒后重试）", name_.c_str(), launched.error.c_str()));
      sys_.Sleep(kLaunchRetrySeconds);
      return false;
    }
    Log(Format("supervisor: 已拉起 %s pid=%u", name_.c_str(), static_cast<unsigned>(launched.child->pid())));
    const WaitResult waited = launched.child->Wait();
    const double t1 = sys_.Monotonic();
    launched.child.reset();  // the process handle is not needed any longer

    const std::int64_t uptime = RoundSeconds(t1 - t0);
    const std::uint32_t code = waited.has_state ? waited.exit_code : 0;
    std::string wait_error = waited.error;
    if (wait_error.empty() && code != 0) {
      wait_error = ExitStatusText(code);
    }
    if (!wait_error.empty()) {
      Log(Format("supervisor: %s 退出 waitErr=%s code=%u uptime=%s", name_.c_str(), wait_error.c_str(),
                 static_cast<unsigned>(code), FormatDuration(uptime).c_str()));
    } else {
      Log(Format("supervisor: %s 退出 code=%u uptime=%s", name_.c_str(), static_cast<unsigned>(code),
                 FormatDuration(uptime).c_str()));
    }

    if (TakeMarker(t0)) {
      Log("supervisor: 正常退出（用户从托盘退出），监督进程退出");
      return true;
    }
    if (WaitForRelaunch(sys_, log_path_, name_, kRelaunchWindowSeconds)) {
      Log(Format("supervisor: 检测到 %s 新实例（更新重启），转为被动监视", name_.c_str()));
      return false;
    }
    LogSuspectSnapshot(sys_, log_path_, NowStamp(sys_));
    std::int64_t delay = kRestartDelaySeconds;
    if (uptime < kShortRunSeconds) {
      delay = kShortRunDelaySeconds;
      Log(Format("supervisor: 运行过短（%s），疑似崩溃循环，%s 后重启", FormatDuration(uptime).c_str(),
                 FormatDuration(delay).c_str()));
    }
    Log(Format("supervisor: %s 秒后重启 %s", FormatDuration(delay).c_str(), name_.c_str()));
    sys_.Sleep(static_cast<double>(delay));
    if (Running()) {
      Log(Format("supervisor: 重启前发现 %s 已在运行，转被动监视", name_.c_str()));
    }
    return false;
  }

  System& sys_;
  std::string log_path_;
  ProcessLister lister_;
  std::optional<std::uint32_t> session_;
  std::string app_, name_, marker_, output_log_;
};

}  // namespace

bool AcquireSupervisorMutex(System& sys) { return sys.AcquireMutex(kSupervisorMutex); }

bool WaitForRelaunch(System& sys, const std::string& log_path, const std::string& name,
                     double window_seconds) {
  ProcessLister lister(sys, log_path);
  const auto session = sys.CurrentSession();
  const double deadline = sys.Monotonic() + window_seconds;
  for (;;) {
    const ProcessList list = lister.Once();
    if (list.ok) {
      if (!ProgramInstances(sys, list, name, session).empty()) {
        return true;
      }
      if (sys.Monotonic() >= deadline) {
        return false;
      }
    } else if (sys.Monotonic() >= deadline) {
      // The window passed without an answer; only a listing that works can tell.
      return !ProgramInstances(sys, lister.Reliable(), name, session).empty();
    }
    sys.Sleep(kRelaunchPollSeconds);
  }
}

void RunSupervisor(System& sys, const std::string& log_dir, const std::string& log_path,
                   const std::string& app) {
  Supervisor(sys, log_path).Run(log_dir, app);
}

}  // namespace vantrel::watchdog
