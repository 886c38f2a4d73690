// What the supervisor and the watcher mode share: process listings that tell a failed listing from an
// empty one, counting the instances of a program in this logon session, and the suspect snapshot, a
// block of "watchdog.log" that lists the running processes which may have ended the main program.
// Also the watcher mode itself. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system.h"

namespace vantrel::watchdog {

// Appends `text` to the log at `path`; a line that cannot be written is lost (`watcherLog`).
void WatcherLog(System& sys, const std::string& path, const std::string& text);

// Takes process listings for one log. A failed listing is never passed on as "nothing runs": Reliable
// tries again after a pause until a listing succeeds, and notes the first failure and the recovery in
// the log.
class ProcessLister {
 public:
  ProcessLister(System& sys, std::string log_path) : sys_(sys), log_path_(std::move(log_path)) {}
  // One attempt; `ok` is false when it failed.
  ProcessList Once();
  // A listing that succeeded, however long that takes.
  ProcessList Reliable();

 private:
  System& sys_;
  std::string log_path_;
  bool failing_ = false;
};

// The processes named `name` that belong to the logon session `session` (processes of an unknown
// session count; with `session` unknown, all of them count), with their sessions and start times looked
// up. Names are compared as Windows compares file names, ignoring letter case: a program started from a
// copy spelt "vantrel.exe" is the same program.
std::vector<ProcInfo> Instances(System& sys, const ProcessList& list, const std::string& name,
                                std::optional<std::uint32_t> session);

// Writes one snapshot block headed by `stamp` from a fresh listing (`logSuspectSnapshot`).
void LogSuspectSnapshot(System& sys, const std::string& log_path, const std::string& stamp);

// The watcher mode: logs every appearance and disappearance of "Vantrel.exe" in this session, with a
// snapshot at each disappearance, polling every 2 seconds. Runs until the process is ended from outside;
// `max_polls` > 0 stops it after that many polls (for tests).
void RunWatcher(System& sys, const std::string& log_path, int max_polls = 0);

}  // namespace vantrel::watchdog
