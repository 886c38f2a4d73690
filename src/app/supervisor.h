// Starting the supervisor: "watchdog.exe" beside the running executable, with the single argument
// "-supervise", without a console window, without inherited handles or standard streams, and never
// waited for. Called once by Run on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"

namespace vantrel::app {

inline constexpr char kSupervisorFileName[] = "watchdog.exe";

// Starts `exe` with `args` as a detached process and lets go of it at once.
base::Status SpawnDetached(const std::string& exe, const std::vector<std::string>& args);

// Looks for "watchdog.exe" in `exe_dir` (the running executable's folder when empty). Nothing at all
// happens, and nothing is logged, when the folder is unknown or the file missing; otherwise logs
// "supervisor started" with "path" or "supervisor start failed" with "err".
void StartSupervisor(base::Logger& log, std::string exe_dir = {});

}  // namespace vantrel::app
