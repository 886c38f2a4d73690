// The pointer path: the hook callback's own work per mouse event, the reading task's work from the
// queue to the emit call, the wake-up latency between the two threads, the memory of a long burst, and
// the cost of a busy pointer under the default rules. Native, over the simulated desktop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "config/config.h"
#include "platform/headless/sim_desktop.h"
#include "platform/mouse_hook.h"
#include "trigger/builtins.h"
#include "trigger/mouse_edge_wheel.h"
#include "trigger/registry.h"

namespace {

using vantrel::platform::MonitorLayout;
using vantrel::platform::MouseEvent;
using vantrel::platform::MouseHookCore;
using vantrel::platform::headless::SimDesktop;
namespace platform = vantrel::platform;
namespace trigger = vantrel::trigger;

MouseEvent WheelAt(std::int32_t x, std::int32_t y, int delta) {
  return {platform::kMouseWheel, x, y,
          static_cast<std::int32_t>(static_cast<std::uint32_t>(delta & 0xFFFF) << 16), false};
}

std::int64_t ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
      resident = 0;
    }
    std::fclose(f);
  }
  return resident * 4;
}

// The callback's work for one event (filter read, queue store, counters), with the reader keeping up.
// Arg 0: no filter; 1: a filter of the OSD's kind (a few atomic reads).
void BM_HookCallback(benchmark::State& state) {
  auto core = std::make_shared<MouseHookCore>(platform::kTriggerHookCapacity);
  std::atomic<int> osd_left{100}, osd_right{300};
  if (state.range(0) == 1) {
    core->SetFilter([&](const MouseEvent& ev) {
      return ev.message == platform::kMouseWheel && ev.x >= osd_left.load(std::memory_order_relaxed) &&
             ev.x < osd_right.load(std::memory_order_relaxed);
    });
  }
  MouseEvent ev{platform::kMouseMove, 500, 500, 0, false};
  std::int64_t n = 0;
  for (auto _ : state) {
    core->CountCall();
    ev.x = static_cast<std::int32_t>(n & 1023);
    benchmark::DoNotOptimize(core->Deliver(ev));
    if ((++n & 127) == 0) {
      state.PauseTiming();
      while (core->TryNext()) {
      }
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HookCallback)->Arg(0)->Arg(1);

// The callback when nobody reads: every event is dropped and counted.
void BM_HookCallbackQueueFull(benchmark::State& state) {
  auto core = std::make_shared<MouseHookCore>(4);
  const MouseEvent ev{platform::kMouseMove, 500, 500, 0, false};
  for (auto _ : state) {
    benchmark::DoNotOptimize(core->Deliver(ev));
  }
  state.counters["dropped"] = static_cast<double>(core->Dropped());
}
BENCHMARK(BM_HookCallbackQueueFull);

// The reading task's work for one event, from the queue to the emit call: pop, message and zone tests,
// the notch, the event record. Arg 0: a wheel notch in the zone (emits); 1: a move (ignored at once).
void BM_Dispatch(benchmark::State& state) {
  SimDesktop desktop;
  desktop.SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}});
  platform::DisplayChanges displays;
  auto core = std::make_shared<MouseHookCore>(platform::kTriggerHookCapacity);
  auto made = trigger::EdgeWheelTrigger::New({{"edge", "bottom"}}, displays);
  auto* t = static_cast<trigger::PointerTrigger*>(made->get());
  MonitorLayout layout(displays, false);
  const MouseEvent ev =
      state.range(0) == 0 ? WheelAt(2500, 1075, 120) : MouseEvent{platform::kMouseMove, 2500, 1075, 0, false};
  std::int64_t emitted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core->Deliver(ev);
    state.ResumeTiming();
    const auto got = core->TryNext();
    if (auto out = t->Handle(*got, layout)) {
      benchmark::DoNotOptimize(out->payload.size());
      ++emitted;
    }
  }
  state.counters["emitted"] = static_cast<double>(emitted);
}
BENCHMARK(BM_Dispatch)->Arg(0)->Arg(1);

// From the system's call of the hook to the emit call on the reading task, across the two threads (the
// reader asleep in between, as it is between gestures): includes the wake-up.
void BM_DispatchLatency(benchmark::State& state) {
  SimDesktop d;
  platform::DisplayChanges displays;
  auto made = trigger::EdgeWheelTrigger::New({{"edge", "bottom"}}, displays);
  auto& t = *made.value();
  std::atomic<std::int64_t> emitted{0};
  std::atomic<std::int64_t> stamp_ns{0};
  if (!t.Start(vantrel::base::Context::Background(), [&](const trigger::Event&) {
          stamp_ns.store(std::chrono::steady_clock::now().time_since_epoch().count());
          emitted.fetch_add(1);
        }).ok()) {
    state.SkipWithError("start");
    return;
  }
  d.MoveTo(500, 1075);
  for (auto _ : state) {
    const std::int64_t before = emitted.load();
    const auto t0 = std::chrono::steady_clock::now();
    d.Wheel(120);
    while (emitted.load() == before) {
    }
    state.SetIterationTime(static_cast<double>(stamp_ns.load() - t0.time_since_epoch().count()) * 1e-9);
  }
  (void)t.Stop();
}
BENCHMARK(BM_DispatchLatency)->UseManualTime()->Iterations(2000);

// 100,000 synthetic moves and wheel notches through the simulated system, a running edge-wheel trigger
// and its hook: resident memory before and after, and what the queue had to drop.
void BM_Burst100k(benchmark::State& state) {
  for (auto _ : state) {
    SimDesktop d;
    platform::DisplayChanges displays;
    auto made = trigger::EdgeWheelTrigger::New({{"edge", "bottom"}}, displays);
    auto& t = static_cast<trigger::PointerTrigger&>(*made.value());
    std::atomic<std::int64_t> emitted{0};
    if (!t.Start(vantrel::base::Context::Background(), [&](const trigger::Event&) {
            emitted.fetch_add(1);
          }).ok()) {
      state.SkipWithError("start");
      return;
    }
    auto burst = [&d](int n) {
      for (int i = 0; i < n; ++i) {
        if (i % 2 == 0) {
          d.MoveTo(500 + (i % 1000), 1075);
        } else {
          d.Wheel(120);
        }
      }
    };
    burst(10000);  // first-use allocations (thread stacks, log buffers) out of the way
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t before = ResidentKiB();
    burst(100000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t after = ResidentKiB();
    const std::uint64_t dropped = t.Dropped();
    (void)t.Stop();
    state.counters["rss_before_kib"] = static_cast<double>(before);
    state.counters["rss_after_kib"] = static_cast<double>(after);
    state.counters["emitted"] = static_cast<double>(emitted.load());
    state.counters["dropped"] = static_cast<double>(dropped);
  }
}
BENCHMARK(BM_Burst100k)->Iterations(1)->Unit(benchmark::kMillisecond);

// The pointer busy all day under the default rules: their five pointer triggers running over the
// simulated desktop, the pointer moving to and fro over the middle of the screen (Arg 0) or along the top
// edge with a wheel notch every tenth event (Arg 1). The time is the whole process's CPU time per event:
// an event that wakes a reading task costs that task's work too.
void BM_PointerBusyDefaultRules(benchmark::State& state) {
  SimDesktop d;
  platform::DisplayChanges displays;
  const trigger::Registry kinds(trigger::BuiltinKinds({vantrel::base::Logger::Default(), &displays}));
  std::vector<std::unique_ptr<trigger::Trigger>> triggers;
  std::set<std::string> keys;  // one trigger per kind and parameters, as the runtime starts them
  std::atomic<std::int64_t> emitted{0};
  for (const vantrel::config::Rule& r : vantrel::config::Default().rules) {
    if (!r.enabled || !keys.insert(r.trigger.type + nlohmann::json(r.trigger.params).dump()).second) {
      continue;
    }
    auto t = kinds.New(r.trigger.type, r.trigger.params);
    if (!t.ok() || !(*t)->Start(vantrel::base::Context::Background(),
                                [&](const trigger::Event&) { emitted.fetch_add(1); })
                        .ok()) {
      state.SkipWithError("start");
      return;
    }
    triggers.push_back(std::move(*t));
  }
  const bool top_edge = state.range(0) == 1;
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::int32_t x = 300 + static_cast<std::int32_t>((i / 100) % 2 == 0 ? i % 100 : 100 - i % 100) * 3;
    if (top_edge && i % 10 == 9) {
      d.Wheel(120);
    } else {
      d.MoveTo(x, top_edge ? 4 : 540);
    }
    ++i;
  }
  for (auto& t : triggers) {
    (void)t->Stop();
  }
  state.counters["triggers"] = static_cast<double>(triggers.size());
  state.counters["emitted"] = static_cast<double>(emitted.load());
}
BENCHMARK(BM_PointerBusyDefaultRules)->Arg(0)->Arg(1)->MeasureProcessCPUTime();

}  // namespace
