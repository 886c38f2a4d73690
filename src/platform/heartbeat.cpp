#include "platform/heartbeat.h"

#include <mutex>
#include <utility>

#include "base/fs.h"
#include "base/json_writer.h"
#include "base/sync.h"
#include "base/task.h"
#include "platform/crash_guard.h"
#include "platform/process_sys.h"

namespace vantrel::platform {
namespace {

struct StopSignal {
  std::once_flag once;
  base::OneShot fired;
};

struct Beat {
  HeartbeatOptions opt;
  std::string path;
  std::chrono::steady_clock::time_point start;
  std::shared_ptr<StopSignal> stop;

  void Write() const {
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(opt.now() - start);
    const std::string json =
        HeartbeatJson(CurrentProcessId(), base::Clock::now(), uptime.count(), opt.working_set_mb());
    const std::string tmp = path + ".tmp";
    if (base::Status st = base::WriteFile(tmp, json); !st.ok()) {
      opt.logger->Debug("heartbeat write failed", {{"err", st.error()}});
      return;
    }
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

  void Run() const {
    for (;;) {
      Write();
      if (!opt.wait_tick(stop->fired)) {
        return;
      }
      CheckMemory();
    }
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
  if (!options.wait_tick) {
    // A ticker: ticks keep their phase, and ticks missed while a beat was slow are dropped.
    options.wait_tick = [interval = options.interval,
                         next = std::chrono::steady_clock::now() +
                                options.interval](const base::OneShot& stopped) mutable {
      const auto now = std::chrono::steady_clock::now();
      if (stopped.WaitFor(next > now ? next - now : std::chrono::steady_clock::duration::zero())) {
        return false;
      }
      next += interval;
      if (const auto after = std::chrono::steady_clock::now(); next <= after) {
        next = after + interval;
      }
      return true;
    };
  }
  auto beat = std::make_shared<Beat>();
  beat->path = base::JoinPath(options.dir, kHeartbeatFileName);
  beat->opt = std::move(options);
  beat->start = beat->opt.now();
  beat->stop = std::make_shared<StopSignal>();
  base::Go("heartbeat", [beat] { beat->Run(); });
  return [stop = beat->stop] { std::call_once(stop->once, [&] { stop->fired.Fire(); }); };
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
