// The heartbeat: a background task that rewrites "heartbeat.json" in a folder at a fixed interval with
// the process id, the time, the uptime and the working-set size, and logs a "memory watchdog" warning
// at every tick while the working set is above a limit. The file holds one compact JSON object,
//
//   {"pid":4242,"ts":"2026-12-15T10:00:00.123+08:00","uptime_s":5,"mem_mb":48}
//
// written to "heartbeat.json.tmp" and moved into place, so a reader never sees a partial object. The
// first beat is written as soon as the task starts; the memory check first runs at the first tick.
//
// The task runs on a thread of its own under the task guard (tag "heartbeat"); it owns copies of
// everything it uses. The returned stop function may be called any number of times from any thread;
// only the first call has an effect: it signals the task and returns without waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/log.h"
#include "base/sync.h"
#include "base/time.h"

namespace vantrel::platform {

inline constexpr std::string_view kHeartbeatFileName = "heartbeat.json";
// The interval used when the one given is zero or negative.
inline constexpr std::chrono::seconds kDefaultHeartbeatInterval{30};

using StopFunc = std::function<void()>;

struct HeartbeatOptions {
  std::shared_ptr<base::Logger> logger;  // null: base::Logger::Default()
  std::string dir;                       // holds "heartbeat.json"; never created here
  std::chrono::nanoseconds interval{0};  // zero or negative: kDefaultHeartbeatInterval
  std::int64_t mem_limit_mb = 0;         // zero or negative: no memory watchdog
  // The working set in MiB, for the file and the watchdog; null: SelfWorkingSetMB. Tests inject one.
  std::function<std::int64_t()> working_set_mb;
  // The clock of the uptime; null: std::chrono::steady_clock. Tests inject one.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Waits for the next tick and returns true, or returns false as soon as `stopped` has fired (the task
  // then ends at once). Called on the task's thread. Null: a ticker of `interval` that keeps its phase
  // and drops ticks missed while a beat was slow. Tests drive the ticks by hand.
  std::function<bool(const base::OneShot& stopped)> wait_tick;
};

StopFunc StartHeartbeat(HeartbeatOptions options);
StopFunc StartHeartbeat(std::shared_ptr<base::Logger> logger, std::string dir,
                        std::chrono::nanoseconds interval, std::int64_t mem_limit_mb);

// The process's current working set in MiB (rounded down), or 0 when it cannot be read. On Windows the
// working-set size of GetProcessMemoryInfo, elsewhere the resident size from /proc/self/statm.
std::int64_t SelfWorkingSetMB();

// The compact object of one beat, keys in the order pid, ts, uptime_s, mem_mb; no line end.
std::string HeartbeatJson(std::int64_t pid, base::TimePoint ts, std::int64_t uptime_s, std::int64_t mem_mb);

}  // namespace vantrel::platform
