// The cost of one volume step on the Core Audio path, start to return, over the simulated endpoint:
// two pinned COM tasks (the adjustment and the read for the capsule), the verified set and the record.
#include <benchmark/benchmark.h>

#include "action/volume.h"
#include "platform/fake_audio.h"

namespace {

using namespace vantrel;

void BM_VolumeUpCOM(benchmark::State& state) {
  platform::FakeAudioDevice device;
  platform::RecordingKeySink keys;
  platform::Audio audio(device, keys, [](std::chrono::milliseconds) {});
  action::VolumeDeps deps;
  deps.audio = &audio;
  deps.show_volume = [](int) {};
  deps.show_mute = [](int, bool) {};
  deps.notify = [](int, const std::string&, bool) {};
  deps.sleep = [](std::chrono::milliseconds) {};
  deps.go = [](const std::string&, const std::function<void()>& body) { body(); };
  deps.log = base::Logger::Default();
  const auto up = action::NewVolumeStepAction(1, deps);
  const auto down = action::NewVolumeStepAction(-1, deps);
  const config::Params params = {{"steps", 4}, {"method", "com"}};
  const base::Context ctx = base::Context::Background();
  bool flip = false;
  for (auto _ : state) {
    // Alternate so the level stays inside the range.
    benchmark::DoNotOptimize((flip ? down : up)->Execute(ctx, params).ok());
    flip = !flip;
  }
}
BENCHMARK(BM_VolumeUpCOM)->UseRealTime();

// One pinned COM task with an empty body: a thread started and joined (natively there is no COM to
// initialise).
void BM_PinnedCOMTask(benchmark::State& state) {
  for (auto _ : state) {
    platform::RunPinnedCOM([] {});
  }
}
BENCHMARK(BM_PinnedCOMTask)->UseRealTime();

}  // namespace
