/*
 * Writes a small JSON status file over and over, with each beat arming the one-shot timer for the
 * next. StartHeartbeat fills in missing options, builds one shared Beat and arms a first timer
 * with zero delay. Tick wraps Run for the timer service, and Run checks memory, writes the file
 * and sets the next timer. The returned stop function keeps the Beat alive, while the timers hold
 * it weakly. The mutex in Beat orders the beats against the stop.
 */
#include "platform/heartbeat.h"

#include <mutex>
#include <utility>

#include "base/fs.h"
#include "base/json_writer.h"
#include "platform/crash_guard.h"
#include "platform/process_sys.h"

namespace vantrel::platform {
namespace {

struct Beat {
  HeartbeatOptions opt;
  std::string path;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point next;  // the next tick

  std::mutex mu;  // held by a beat and by the stop, so that no beat writes after the stop
  bool stopped = false;
  base::Timer timer;

  void Write() const {
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(opt.now() - start);
    const std::string json =
        HeartbeatJson(CurrentProcessId(), base::Clock::now(), uptime.count(), opt.working_set_mb());
    const std::string tmp = path + ".tmp";
    if (base::Status st = base::WriteFile(tmp, json); !st.ok()) {
      opt.logger->Debug("heartbeat write failed", {{"err", st.error()}});
      return;
    }
    // A failed move costs only this beat: the temporary file is removed and Run still sets the
    // next timer.
    if (!base::Rename(tmp, path).ok()) {
      (void)base::RemoveFile(tmp);
    }
  }

  void CheckMemory() const {
    if (opt.mem_limit_mb <= 0) {
      return;
    }
    const std::int64_t mb = opt.working_set_mb();
    if (mb > opt.mem_limit_mb) {
      opt.logger->Warn("memory watchdog", {{"working_set_mb", mb}, {"limit_mb", opt.mem_limit_mb}});
    }
  }

  // The timers hold the beats weakly: the stop function owns them.
  static std::function<void()> Tick(const std::shared_ptr<Beat>& self, bool tick) {
    return [weak = std::weak_ptr<Beat>(self), tick] {
      if (const std::shared_ptr<Beat> beat = weak.lock()) {
        Run(beat, tick);
      }
    };
  }

  // One beat and the timer of the next. `tick`: a tick of the interval, not the first beat.
  static void Run(const std::shared_ptr<Beat>& self, bool tick) {
    std::lock_guard<std::mutex> lock(self->mu);
    if (self->stopped) {
      return;
    }
    if (tick) {
      self->CheckMemory();
    }
    self->Write();
    const auto now = self->opt.now();
    // The schedule advances from the planned time, not from the end of the write, so small delays
    // do not add up. With a 30 s interval, a beat planned for second 60 that ends at 62 puts the
    // next at 90, 28 s away. Had it ended at 95, 90 would be past and the next would be set for
    // 125.
    self->next += self->opt.interval;
    if (self->next <= now) {
      self->next = now + self->opt.interval;
    }
    self->timer = self->opt.timers->After(self->next - now, Tick(self, true), "heartbeat");
  }
};

}  // namespace

std::string HeartbeatJson(std::int64_t pid, base::TimePoint ts, std::int64_t uptime_s, std::int64_t mem_mb) {
  base::JsonWriter w(false);
  w.BeginObject();
  w.Key("pid");
  w.Int(pid);
  w.Key("ts");
  w.String(base::FormatRFC3339Millis(ts, base::Zone::kNumeric));
  w.Key("uptime_s");
  w.Int(uptime_s);
  w.Key("mem_mb");
  w.Int(mem_mb);
  w.EndObject();
  return w.Take();
}

std::int64_t SelfWorkingSetMB() { return static_cast<std::int64_t>(sys::WorkingSetBytes() / 1048576); }

StopFunc StartHeartbeat(HeartbeatOptions options) {
  if (!options.logger) {
    options.logger = base::Logger::Default();
  }
  if (options.interval <= std::chrono::nanoseconds::zero()) {
    options.interval = kDefaultHeartbeatInterval;
  }
  if (!options.working_set_mb) {
    options.working_set_mb = &SelfWorkingSetMB;
  }
  if (!options.now) {
    options.now = [] { return std::chrono::steady_clock::now(); };
  }
  if (options.timers == nullptr) {
    options.timers = &base::TimerService::Shared();
  }
  auto beat = std::make_shared<Beat>();
  // Must come before the move below, which may leave options.dir without its text.
  beat->path = base::JoinPath(options.dir, kHeartbeatFileName);
  beat->opt = std::move(options);
  beat->start = beat->opt.now();
  beat->next = beat->start;
  {
    // The first beat may start on the timer thread before After returns here. It then waits for
    // this lock, so the timer it stores comes after this one and is not overwritten by the older
    // handle.
    std::lock_guard<std::mutex> lock(beat->mu);
    beat->timer = beat->opt.timers->After(std::chrono::steady_clock::duration::zero(),
                                          Beat::Tick(beat, false), "heartbeat");
  }
  return [beat] {
    std::lock_guard<std::mutex> lock(beat->mu);
    beat->stopped = true;
    beat->timer.Stop();
  };
}

StopFunc StartHeartbeat(std::shared_ptr<base::Logger> logger, std::string dir,
                        std::chrono::nanoseconds interval, std::int64_t mem_limit_mb) {
  HeartbeatOptions options;
  options.logger = std::move(logger);
  options.dir = std::move(dir);
  options.interval = interval;
  options.mem_limit_mb = mem_limit_mb;
  return StartHeartbeat(std::move(options));
}

}  // namespace vantrel::platform
