// The supervisor mode: keeps the main program running. It watches a running instance or starts one,
// and when the instance ends it stands back after an orderly quit (the clean-quit marker), keeps
// watching after an update restart (a new instance appears at once), and otherwise starts the program
// again, slowed down when the run was short. Everything goes to "watchdog.log". Main thread only.
#pragma once

#include <string>

#include "system.h"

namespace vantrel::watchdog {

inline constexpr char kSupervisorMutex[] = "Local\\VantrelSupervisor";

// True when this copy may supervise: it holds the supervisor mutex, or the mutex could not be made.
bool AcquireSupervisorMutex(System& sys);

// True as soon as the program runs in this session (a process named `name`, or the holder of the main
// program's single-instance lock); false when `window_seconds` passed without one. Listings that fail are not
// counted as "none": when none succeeded within the window, it waits for one that does.
bool WaitForRelaunch(System& sys, const std::string& log_path, const std::string& name,
                     double window_seconds);

// The supervisor mode. `app` is the -app option (empty: "Vantrel.exe" beside this executable).
// Returns only when supervising ends: after an orderly quit, when another supervisor runs, or when the
// program cannot be found at start.
void RunSupervisor(System& sys, const std::string& log_dir, const std::string& log_path,
                   const std::string& app);

}  // namespace vantrel::watchdog
