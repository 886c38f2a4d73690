/*
 * Works out the supervisor's full path first and spawns only a file that exists there, so every
 * way out before the spawn is silent and every one after it logs.
 */
#include "app/supervisor.h"

#include "base/fs.h"

namespace vantrel::app {

void StartSupervisor(base::Logger& log, std::string exe_dir) {
  if (exe_dir.empty()) {
    auto exe = base::ExecutablePath();
    if (!exe.ok()) {
      return;
    }
    exe_dir = base::DirName(*exe);
  }
  const std::string path = base::JoinPath(exe_dir, kSupervisorFileName);
  if (!base::Exists(path)) {
    return;
  }
  // An ok status means the process was created, not that it keeps running.
  if (base::Status st = SpawnDetached(path, {"-supervise"}); !st.ok()) {
    log.Warn("supervisor start failed", {{"err", st.error()}});
    return;
  }
  log.Info("supervisor started", {{"path", path}});
}

}  // namespace vantrel::app
