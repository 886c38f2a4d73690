// Costs of the rule engine on the trigger threads: HandleEvent on the default rules and on a large rule
// set (an event that matches nothing, one refused by its cool-down, one that starts a run), building a
// snapshot and computing trigger keys. The allocation counter shows that the matching path allocates
// nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "config/config.h"
#include "rule/engine.h"
#include "rule/snapshot.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace {

std::atomic<std::uint64_t> g_allocs{0};

}  // namespace

// Every allocation of the program is counted; the pair below replaces the global one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The replacement global allocator can only sit on malloc and free: there is nothing below it to use.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// NOLINTEND(cppcoreguidelines-no-malloc)

namespace vantrel::rule {
namespace {

class IdleTrigger : public trigger::Trigger {
 public:
  std::string ID() const override { return "idle"; }
  base::Status Start(const base::Context&, trigger::EmitFunc) override { return {}; }
  base::Status Stop() override { return {}; }
};

class NoopAction : public action::Action {
 public:
  base::Status Execute(const base::Context&, const config::Params&) override { return {}; }
  base::Status Validate(const config::Params&) const override { return {}; }
};

// The real action kinds are not part of this benchmark: every type makes a no-op action.
base::Result<std::shared_ptr<action::Action>> MakeNoop(const std::string&) {
  return std::shared_ptr<action::Action>(std::make_shared<NoopAction>());
}

// The built-in trigger kinds, each making an idle trigger.
trigger::Registry IdleTriggerKinds() {
  static platform::DisplayChanges displays;  // the real kinds' factories are replaced below
  std::vector<trigger::Kind> kinds = trigger::BuiltinKinds({base::Logger::Default(), &displays});
  for (trigger::Kind& kind : kinds) {
    kind.make = [](const config::Params&) -> base::Result<std::unique_ptr<trigger::Trigger>> {
      return std::unique_ptr<trigger::Trigger>(new IdleTrigger());
    };
  }
  return trigger::Registry(std::move(kinds));
}

// `n` enabled rules in the shapes of the default ones; their edge-wheel rules watch the top and bottom
// edges only.
std::shared_ptr<const config::Config> ManyRules(int n) {
  auto cfg = std::make_shared<config::Config>(config::Default());
  const config::Config defaults = config::Default();
  cfg->rules.clear();
  for (int i = 0; i < n; ++i) {
    config::Rule r = defaults.rules[static_cast<std::size_t>(i) % defaults.rules.size()];
    r.id += "-" + std::to_string(i);
    r.enabled = true;
    r.priority = i % 7;
    if (r.trigger.type == "hotkey") {
      r.trigger.params["hotkey"] = "ctrl+alt+" + std::to_string(i % 10);
    } else if (r.trigger.type == "mouse_edge_wheel") {
      r.trigger.params["edge"] = i % 2 ? "top" : "bottom";
      r.trigger.params["threshold_px"] = 32.0;  // as read from a file
    }
    cfg->rules.push_back(std::move(r));
  }
  return cfg;
}

struct Fixture {
  explicit Fixture(std::shared_ptr<const config::Config> cfg) {
    auto [l, s] = base::NewMemoryLogger();
    logger = l;
    EngineOptions o;
    o.new_action = MakeNoop;
    engine = std::make_unique<Engine>(logger, std::move(o));
    engine->SetSnapshot(BuildSnapshot(std::move(cfg), IdleTriggerKinds(), MakeNoop));
    engine->SetFullscreenProvider([] { return false; });
  }
  std::shared_ptr<base::Logger> logger;
  std::unique_ptr<Engine> engine;
};

trigger::Event Wheel(std::string edge, std::string direction) {
  return trigger::Event{"mouse_edge_wheel", base::Clock::now(), {{"direction", direction}, {"edge", edge}}};
}

void RunNoMatch(benchmark::State& state, Fixture& f, const trigger::Event& ev) {
  const std::uint64_t before = g_allocs.load();
  for (auto _ : state) {
    f.engine->HandleEvent(ev);
  }
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}

// A wheel notch at the left edge: every default edge-wheel rule is looked at, none matches.
void BM_HandleEvent_Default_NoMatch(benchmark::State& state) {
  static Fixture* f = new Fixture(std::make_shared<config::Config>(config::Default()));
  RunNoMatch(state, *f, Wheel("left", "up"));
}
BENCHMARK(BM_HandleEvent_Default_NoMatch)->Threads(1)->Threads(2);

// A hotkey that no rule has.
void BM_HandleEvent_Default_NoMatchHotkey(benchmark::State& state) {
  static Fixture* f = new Fixture(std::make_shared<config::Config>(config::Default()));
  RunNoMatch(state, *f, trigger::Event{"hotkey", base::Clock::now(), {{"hotkey", "ctrl+alt+x"}}});
}
BENCHMARK(BM_HandleEvent_Default_NoMatchHotkey);

void BM_HandleEvent_500_NoMatch(benchmark::State& state) {
  static Fixture* f = new Fixture(ManyRules(500));
  RunNoMatch(state, *f, Wheel("left", "up"));
}
BENCHMARK(BM_HandleEvent_500_NoMatch)->Threads(1)->Threads(2);

// The default corner rule matches and is refused by its 800 ms cool-down: matching plus the engine's
// lock, no run.
void BM_HandleEvent_Default_CooldownRefused(benchmark::State& state) {
  Fixture f(std::make_shared<config::Config>(config::Default()));
  const trigger::Event corner{
      "mouse_corner", base::Clock::now(), {{"corner", "bottom_left"}, {"screen", "all"}}};
  f.engine->HandleEvent(corner);  // starts the one run that opens the cool-down
  f.engine->Wait();
  RunNoMatch(state, f, corner);
}
BENCHMARK(BM_HandleEvent_Default_CooldownRefused);

// An event that starts a run: decision, cool-down, guard and the new task. The run itself is waited for
// outside the timing.
void RunStarts(benchmark::State& state, Fixture& f, const trigger::Event& ev) {
  for (auto _ : state) {
    f.engine->HandleEvent(ev);
    state.PauseTiming();
    f.engine->Wait();
    state.ResumeTiming();
  }
}

void BM_HandleEvent_Default_RunStarted(benchmark::State& state) {
  Fixture f(std::make_shared<config::Config>(config::Default()));
  RunStarts(state, f, Wheel("bottom", "up"));
}
BENCHMARK(BM_HandleEvent_Default_RunStarted)->UseRealTime();

// The one rule that matches stands behind the 500 others.
void BM_HandleEvent_500_RunStarted(benchmark::State& state) {
  auto cfg = std::const_pointer_cast<config::Config>(ManyRules(500));
  config::Rule right = config::Default().rules[4];  // an edge-wheel rule without cool-down
  right.id = "right-edge";
  right.priority = -1;
  right.fullscreen.clear();
  right.trigger.params["edge"] = "right";
  cfg->rules.push_back(right);
  Fixture f(cfg);
  RunStarts(state, f, Wheel("right", "up"));
}
BENCHMARK(BM_HandleEvent_500_RunStarted)->UseRealTime();

void BM_BuildSnapshot_1000(benchmark::State& state) {
  const trigger::Registry triggers = IdleTriggerKinds();
  auto cfg = ManyRules(1000);
  for (auto _ : state) {
    auto snap = BuildSnapshot(cfg, triggers, MakeNoop);
    benchmark::DoNotOptimize(snap);
  }
  state.SetItemsProcessed(1000 * state.iterations());
}
BENCHMARK(BM_BuildSnapshot_1000)->Unit(benchmark::kMicrosecond);

void BM_TriggerKey(benchmark::State& state) {
  const config::Params params = {{"edge", "bottom"}, {"direction", "up"}, {"threshold_px", 32.0}};
  for (auto _ : state) {
    std::string key = TriggerKey("mouse_edge_wheel", params);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_TriggerKey);

}  // namespace
}  // namespace vantrel::rule
