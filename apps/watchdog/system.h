// The supervisor's view of the operating system: processes, the clock, named mutexes and files. The
// supervisor and watcher logic is written against this interface only; the Windows build implements
// it with Win32 calls (win/system_win32.cpp), the tests with a simulated machine whose clock moves
// only when the code sleeps or waits. One instance per process, used from the main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::watchdog {

// One running process as a process listing reports it.
struct ProcInfo {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  std::string name;                      // executable file name without folder, e.g. "Vantrel.exe"
  double start_epoch = 0;                // creation time in seconds since 1970 UTC; 0 when unknown
  std::optional<std::uint32_t> session;  // logon session, when the system tells it
};

// A listing of all processes in the system's order. `ok` is false when the listing could not be taken
// at all; an empty list that is `ok` really found nothing.
struct ProcessList {
  bool ok = false;
  std::vector<ProcInfo> procs;
};

// Local civil time of one instant, with the zone's offset from UTC in minutes (east positive).
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  int offset_minutes = 0;
};

// How waiting for a child ended. `has_state` is false when the wait itself failed (`error` says why).
struct WaitResult {
  bool has_state = false;
  std::uint32_t exit_code = 0;
  std::string error;
};

// A started child process. Destroying it releases the process handle (the process keeps running).
class Child {
 public:
  virtual ~Child() = default;
  virtual std::uint32_t pid() const = 0;
  // Blocks until the process has ended.
  virtual WaitResult Wait() = 0;
};

struct LaunchResult {
  std::unique_ptr<Child> child;  // null when the start failed
  std::string error;             // why the start failed
  std::string output_error;      // why the output log could not be opened (output went to the null device)
};

class System {
 public:
  virtual ~System() = default;

  // Processes.
  virtual ProcessList ListProcesses() = 0;
  // The logon session of this process, when the system tells it.
  virtual std::optional<std::uint32_t> CurrentSession() = 0;
  // The logon session of process `pid`, when the system tells it.
  virtual std::optional<std::uint32_t> SessionOf(std::uint32_t pid) = 0;
  // The creation time of process `pid` in seconds since 1970 UTC; 0 when it cannot be read.
  virtual double StartTime(std::uint32_t pid) = 0;
  // Starts `path` (its path as the whole command line, no console window, folder and environment
  // inherited) with standard output and error appended to `output_log`, standard input from the null
  // device.
  virtual LaunchResult Launch(const std::string& path, const std::string& output_log) = 0;
  // The process that owns a top-level window of the class `window_class` on this desktop; nullopt when
  // there is none.
  virtual std::optional<std::uint32_t> WindowOwner(const std::string& window_class) = 0;
  // Creates or opens the named mutex and holds it until the process ends. False only when the mutex
  // already existed; a mutex that cannot be made at all gives true.
  virtual bool AcquireMutex(const std::string& name) = 0;
  // This program's own executable path; nullopt with `error` set when it cannot be determined.
  virtual std::optional<std::string> OwnExePath(std::string& error) = 0;
  // An environment variable; empty when unset.
  virtual std::string GetEnv(const std::string& name) = 0;

  // Time.
  virtual double Now() = 0;        // wall clock, seconds since 1970 UTC
  virtual double Monotonic() = 0;  // seconds from an arbitrary origin, never goes back
  virtual void Sleep(double seconds) = 0;
  // Waits until one of `procs` (from a listing) has ended, on the processes themselves: nothing wakes
  // the caller while they run. A process is recognised by its id and, when known, its start time, so an
  // id that a new process has taken over since the listing ends the wait at once, as does a process
  // that is gone already. A process that cannot be waited for (no access, or more than the system can
  // wait for at once) makes the wait end after `fallback_seconds` as well, so that a listing can tell;
  // so does an empty `procs`. The handles are closed before this returns.
  virtual void WaitForAnyExit(const std::vector<ProcInfo>& procs, double fallback_seconds) = 0;
  virtual LocalTime ToLocal(double epoch) = 0;

  // Files, by UTF-8 path. Failures are reported only where the caller acts on them.
  virtual bool FileExists(const std::string& path) = 0;
  virtual std::optional<double> ModifiedTime(const std::string& path) = 0;  // seconds since 1970 UTC
  virtual std::optional<std::uint64_t> FileSize(const std::string& path) = 0;
  virtual void RemoveFile(const std::string& path) = 0;
  virtual bool RenameReplace(const std::string& from, const std::string& to) = 0;
  // Appends `text` in one write, creating the file when missing; errors are ignored.
  virtual void AppendText(const std::string& path, const std::string& text) = 0;
  // Creates the folder with every missing ancestor; true when it exists afterwards.
  virtual bool CreateDirectories(const std::string& path) = 0;
};

}  // namespace vantrel::watchdog
