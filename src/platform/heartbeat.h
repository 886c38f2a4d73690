// The heartbeat: a background task that rewrites "heartbeat.json" in a folder at a fixed interval with
// the process id, the time, the uptime and the working-set size, and logs a "memory watchdog" warning
// at every tick while the working set is above a limit. The file holds one compact JSON object,
//
//   {"pid":4242,"ts":"2026-12-15T10:00:00.123+08:00","uptime_s":5,"mem_mb":48}
//
// written to "heartbeat.json.tmp" and moved into place, so a reader never sees a partial object. The
// first beat is written at once; the memory check first runs at the first tick.
//
// The beats run on the timer service's thread (base/timer.h, tag "heartbeat"): a beat every 30 s needs
// no thread of its own. They own copies of everything they use. The returned stop function may be
// called any number of times from any thread; once the first call has returned, no beat writes again.
// The beats live as long as the stop function: dropping it also ends them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/log.h"
#include "base/time.h"
#include "base/timer.h"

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
  // The timers of the beats, which must outlive them; null: base::TimerService::Shared(). The ticks
  // keep their phase by `now`, and ticks missed while a beat was slow are dropped. Tests give a manual
  // service on the clock of `now` and run its due beats.
  base::TimerService* timers = nullptr;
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
