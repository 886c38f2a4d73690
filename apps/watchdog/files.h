// Where the supervisor keeps its files and where it looks for the main program's clean-quit marker,
// and the size limit of "watchdog.log". Functions over `System`; main thread.
#pragma once

#include <cstdint>
#include <string>

#include "system.h"

namespace vantrel::watchdog {

inline constexpr char kLogFileName[] = "watchdog.log";
inline constexpr char kOutputLogName[] = "supervised-stderr.log";
inline constexpr char kMarkerName[] = "clean-quit.flag";
// "watchdog.log" is moved to "watchdog.log.old" at start when it is larger than this.
inline constexpr std::uint64_t kMaxLogSize = 5u << 20;

// "logs" in "Vantrel" in LOCALAPPDATA (relative to the current folder when the variable is empty),
// created with its ancestors; "." when it cannot be created.
std::string ResolveLogDir(System& sys);

// The folder in which the main program at `app_path` writes "clean-quit.flag": "logs" in its data
// folder, resolved as the main program resolves it. That is the program's own folder when it holds
// "config.json" (portable mode), else "Vantrel" in LOCALAPPDATA, else "Vantrel" in APPDATA; with
// neither variable set, the supervisor's own log folder.
std::string ResolveMarkerDir(System& sys, const std::string& app_path, const std::string& log_dir);

// Moves the log to the same name with ".old" appended (replacing an older copy) when it is larger
// than kMaxLogSize. A failed move leaves the log to grow; nothing is reported.
void RotateLog(System& sys, const std::string& log_path);

}  // namespace vantrel::watchdog
