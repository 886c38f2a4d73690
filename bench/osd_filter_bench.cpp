// The capsule pointer handling's hook filter, the code that runs inside the mouse hook for every mouse
// event of the desktop: the pointer away from a hidden and from a shown capsule, moving over it (the
// hover glow), and dragging on it while the drag task is busy (the hand-over is already pending). Goal:
// under 0.5 µs an event.
#include <benchmark/benchmark.h>

#include <deque>
#include <functional>

#include "app/osdwheel.h"
#include "gui/app.h"
#include "gui/headless/app_headless.h"
#include "platform/headless/capture_headless.h"

namespace {

using namespace vantrel;  // NOLINT(google-build-using-namespace)

// A capsule of its own on the simulated desktop (1920 × 1080 at 100 %, shown at the bottom: (830, 924),
// 260 × 52) and a pointer handling over it whose tasks are not started: the filter is called directly.
struct Bench {
  explicit Bench(bool shown) {
    gui::headless::Reset();
    osd::CapsuleDeps cd = osd::SystemCapsuleDeps(app);
    cd.timers = base::TimerService::Manual([] { return std::chrono::steady_clock::time_point{}; });
    // The redraws the hover asks for are left waiting: one waits at most, later ones fold into it.
    cd.post_to_gui = [this](std::function<void()> fn) {
      gui.push_back(std::move(fn));
      return true;
    };
    capsule = std::make_unique<osd::Capsule>(std::move(cd));
    capsule->Init(nullptr);
    capsule->SetPosition("bottom", 64);
    if (shown) {
      capsule->Show({osd::Kind::kVolume, 40, false, false});
      while (!gui.empty()) {
        auto fn = std::move(gui.front());
        gui.pop_front();
        fn();
      }
    }
    app::OsdPointerDeps deps;
    deps.capsule = capsule.get();
    deps.logger = base::NewMemoryLogger().first;
    pointer = std::make_unique<app::OsdPointer>(std::move(deps));
  }

  gui::Application app;
  platform::headless::SimScreen screen;
  std::deque<std::function<void()>> gui;
  std::unique_ptr<osd::Capsule> capsule;
  std::unique_ptr<app::OsdPointer> pointer;
};

// Moves that alternate between two points, so that nothing can be folded across iterations.
void RunMoves(benchmark::State& state, app::OsdPointer& p, int x0, int x1, int y) {
  platform::MouseEvent a{platform::kMouseMove, x0, y, 0, false};
  platform::MouseEvent b{platform::kMouseMove, x1, y, 0, false};
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Filter(flip ? a : b));
    flip = !flip;
  }
}

void BM_FilterCapsuleHidden(benchmark::State& state) {
  Bench b(false);
  RunMoves(state, *b.pointer, 900, 901, 950);
}
BENCHMARK(BM_FilterCapsuleHidden);

void BM_FilterOutsideShownCapsule(benchmark::State& state) {
  Bench b(true);
  RunMoves(state, *b.pointer, 200, 201, 200);
}
BENCHMARK(BM_FilterOutsideShownCapsule);

void BM_FilterHoverInside(benchmark::State& state) {
  Bench b(true);
  RunMoves(state, *b.pointer, 900, 901, 950);
}
BENCHMARK(BM_FilterHoverInside);

void BM_FilterDragInside(benchmark::State& state) {
  Bench b(true);
  b.pointer->Filter({platform::kLeftButtonDown, 900, 950, 0, false});
  RunMoves(state, *b.pointer, 900, 990, 950);
}
BENCHMARK(BM_FilterDragInside);

void BM_FilterClickOutside(benchmark::State& state) {
  Bench b(true);
  const platform::MouseEvent down{platform::kLeftButtonDown, 200, 200, 0, false};
  const platform::MouseEvent up{platform::kLeftButtonUp, 200, 200, 0, false};
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.pointer->Filter(flip ? down : up));
    flip = !flip;
  }
}
BENCHMARK(BM_FilterClickOutside);

}  // namespace
