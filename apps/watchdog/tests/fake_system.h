// A simulated machine for the supervisor's tests: processes with scripted lifetimes, files in memory,
// and a clock that moves only when the code under test sleeps or waits, so hours of supervising run in
// microseconds and every time in the log is exact. Single-threaded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "system.h"

namespace vantrel::watchdog::testing {

inline constexpr double kForever = std::numeric_limits<double>::infinity();

// Thrown when the simulated clock passes `stop_at`: ends a supervisor that would run forever.
struct SimulationOver {};

class FakeSystem : public System {
 public:
  struct Proc {
    std::uint32_t pid = 0;
    std::string name;
    double start = 0;  // simulated seconds (negative: before the test began)
    double end = kForever;
    std::uint32_t ppid = 4;
    std::optional<std::uint32_t> session = 1;
    bool start_known = true;
    bool holds_lock = false;  // owns the main program's instance window (holds its single-instance lock)
    bool waitable = true;     // the supervisor may open it to wait for its end
  };
  // What the next started child does: lives `lifetime` seconds, then ends with `exit_code`; `clean`
  // ones write the marker at `marker` just before they end.
  struct Plan {
    double lifetime = kForever;
    std::uint32_t exit_code = 0;
    bool clean = false;
  };
  struct LogLine {
    double t;
    std::string text;  // without the "[stamp] " head
  };

  FakeSystem();

  // Scripting.
  double t = 0;                     // the simulated clock, seconds
  double wall_origin = 1767225600;  // 2026-01-01T00:00:00Z at t = 0
  int offset_minutes = 480;
  double stop_at = 600;
  std::vector<Proc> procs;
  std::deque<Plan> plans;
  int failing_launches = 0;
  bool output_log_fails = false;
  std::function<bool(double)> listing_fails;  // true at the times when listings fail
  bool mutex_taken = false;
  std::optional<std::uint32_t> session = 1;
  std::optional<std::string> own_exe = "C:\\Program\\watchdog.exe";
  std::map<std::string, std::string> env{{"LOCALAPPDATA", "L"}};
  std::string marker = "L\\Vantrel\\logs\\clean-quit.flag";  // where clean children write it
  std::string log = "L\\Vantrel\\logs\\watchdog.log";
  struct File {
    std::string content;
    double mtime = 0;  // epoch seconds
  };
  std::map<std::string, File> files;
  std::vector<double> launches;  // times of successful starts
  int listings = 0;              // process listings taken

  // Runs `fn` when the clock reaches `at`.
  void At(double at, std::function<void()> fn) { events_.push_back({at, std::move(fn)}); }
  // Writes the marker with the given modification time (epoch seconds).
  void WriteMarker(const std::string& path, double mtime) {
    files[path] = {"2026-01-01T08:00:00+08:00", mtime};
  }
  double Wall(double at) const { return wall_origin + at; }
  // The lines of the supervisor's log, heads cut off.
  std::vector<LogLine> Lines() const;
  // The log's lines as one text, each ending with a line end, heads cut off.
  std::string Text() const;
  void AdvanceTo(double to);

  // System.
  ProcessList ListProcesses() override;
  std::optional<std::uint32_t> CurrentSession() override { return session; }
  std::optional<std::uint32_t> SessionOf(std::uint32_t pid) override;
  double StartTime(std::uint32_t pid) override;
  LaunchResult Launch(const std::string& path, const std::string& output_log) override;
  std::optional<std::uint32_t> WindowOwner(const std::string& window_class) override;
  bool AcquireMutex(const std::string&) override { return !mutex_taken; }
  std::optional<std::string> OwnExePath(std::string& error) override;
  std::string GetEnv(const std::string& name) override;
  double Now() override { return Wall(t); }
  double Monotonic() override { return t; }
  void Sleep(double seconds) override { AdvanceTo(t + seconds); }
  void WaitForAnyExit(const std::vector<ProcInfo>& watched, double fallback_seconds) override;
  LocalTime ToLocal(double epoch) override;
  bool FileExists(const std::string& path) override { return files.count(path) > 0; }
  std::optional<double> ModifiedTime(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(const std::string& path) override;
  void RemoveFile(const std::string& path) override { files.erase(path); }
  bool RenameReplace(const std::string& from, const std::string& to) override;
  void AppendText(const std::string& path, const std::string& text) override;
  bool CreateDirectories(const std::string&) override { return true; }

 private:
  struct Event {
    double at;
    std::function<void()> fn;
  };
  std::vector<Event> events_;
  std::vector<std::pair<double, std::string>> log_writes_;
  std::uint32_t next_pid_ = 1000;
};

}  // namespace vantrel::watchdog::testing
