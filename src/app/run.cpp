#include "app/run.h"

#include <utility>

#include "app/cli.h"
#include "app/program.h"
#include "app/supervisor.h"
#include "app/updates.h"
#include "base/fs.h"
#include "config/storage.h"
#include "platform/crash_guard.h"
#include "platform/heartbeat.h"

namespace vantrel::app {
namespace {

// The heartbeat is a diagnostic file that nothing of ours reads, and each beat wakes the idle program
// (a file written and moved, the working set read): twice a minute is fresh enough for a person or a
// tool that looks at it.
constexpr std::chrono::seconds kHeartbeatInterval{30};
constexpr std::int64_t kMemoryLimitMB = 500;

}  // namespace

base::Result<RunEnd> Run(const std::shared_ptr<base::Logger>& log, base::LevelVar* level,
                         const RunOptions& options) {
  gui::Application& app = *options.app;

  // The entry has already failed on an unresolvable data folder; here an error only leaves it empty.
  auto resolved = config::AppDataDir();
  const std::string app_dir = resolved.ok() ? *resolved : std::string();
  const std::string logs_dir = app_dir.empty() ? std::string() : base::JoinPath(app_dir, "logs");

  platform::InstallCrashGuard(logs_dir.empty() ? std::string()
                                               : base::JoinPath(logs_dir, platform::kCrashLogName));
  const platform::StopFunc stop_heartbeat =
      platform::StartHeartbeat(log, logs_dir, kHeartbeatInterval, kMemoryLimitMB);
  struct StopHeartbeat {
    const platform::StopFunc& stop;
    ~StopHeartbeat() { stop(); }
  } heartbeat_guard{stop_heartbeat};

  if (!app.RequestSingleInstanceLock()) {
    log->Info("another instance is running; command line handed over");
    return RunEnd::kHandedOver;
  }
  log->Info("single instance acquired");

  RegisterUpdateChecker(app, log);

  // Everything the runtime works with; it outlives the main loop and the runtime's stop.
  Program program(log, app, options.system(), options.kinds);
  auto cfg_path = config::Path();
  auto rt = std::make_shared<Runtime>(log, level,
                                      RuntimeOptions{&app, app_dir, cfg_path.ok() ? *cfg_path : std::string(),
                                                     options.watch_interval, program.runtime_services()});
  if (options.on_runtime) {
    options.on_runtime(rt);
  }

  app.OnSecondInstance([rt](const gui::SecondInstance& si) {
    rt->logger()->Info("second instance requested", {{"args", si.args.size()}});
    // The second start has checked its command line before handing it over.
    if (ParseCommandLine("Vantrel", si.args).line.activity) {
      rt->ShowActivity();
    } else {
      rt->ShowSettings();
    }
  });
  // With a listener present the toolkit does not quit when the settings window closes: the program
  // lives on in the tray.
  app.OnAllWindowsClosed([] {});
  // Every orderly end comes through here: the tray's quit, the session's end, a close request.
  app.OnQuit([rt, on_stopped = options.on_stopped] {
    rt->Stop();
    if (on_stopped) {
      on_stopped();
    }
  });
  app.WhenReady([rt, log, activity = options.open_activity, exe_dir = options.exe_dir] {
    rt->Start();
    if (activity) {
      rt->ShowActivity();
    }
    // After the rules are in place: starting a process takes a while, and nothing before needs it.
    StartSupervisor(*log, exe_dir);
  });

  const base::Status loop = app.Run();
  rt->Stop();
  if (!loop.ok()) {
    return loop.error();
  }
  log->Info("application exited");
  return RunEnd::kQuit;
}

}  // namespace vantrel::app
