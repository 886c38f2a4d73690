// Costs that the crash guard adds to ordinary work: every C++ throw now records its stack, and the
// heartbeat encodes one object per beat.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "base/task.h"
#include "platform/crash_guard.h"
#include "platform/heartbeat.h"

namespace {

void Deep(int n) {
  if (n == 0) {
    throw std::runtime_error("bench");
  }
  Deep(n - 1);
  benchmark::ClobberMemory();
}

// A throw caught a few frames up, the way parsers and conversions use exceptions.
void BM_ThrowAndCatch(benchmark::State& state) {
  for (auto _ : state) {
    try {
      Deep(static_cast<int>(state.range(0)));
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
}
BENCHMARK(BM_ThrowAndCatch)->Arg(1)->Arg(16);

void BM_CaptureStack(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::base::CaptureStack());
  }
}
BENCHMARK(BM_CaptureStack);

void BM_HeartbeatJson(benchmark::State& state) {
  const auto now = vantrel::base::Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::platform::HeartbeatJson(4242, now, 12345, 48));
  }
}
BENCHMARK(BM_HeartbeatJson);

void BM_SelfWorkingSetMB(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::platform::SelfWorkingSetMB());
  }
}
BENCHMARK(BM_SelfWorkingSetMB);

}  // namespace
