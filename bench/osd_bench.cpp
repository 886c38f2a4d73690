// Frame costs of the level capsule with its own view (osd::DrawCapsule) at 100 % and 150 %: a frame
// right after the backdrop was captured (the blur has to run), a frame after a level change while shown
// (the blur result is reused), and the whole way from a show to a drawn frame on the simulated desktop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>

#include "gui/app.h"
#include "gui/headless/headless_window.h"
#include "gui/painter.h"
#include "gui/window.h"
#include "osd/capsule.h"
#include "osd/view.h"

namespace {

using namespace vantrel;  // NOLINT(google-build-using-namespace)

// A photograph of a busy desktop: gradient, light panels and text-like stripes.
gui::Bitmap Desktop(int w, int h) {
  gui::Bitmap b(w, h);
  gui::Painter p(b);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  p.FillRect({0, 0, fw, fh}, gui::Paint::Linear(100, {{0, gui::Color::Hex(0x0F3D6E)},
                                                      {0.5f, gui::Color::Hex(0x6B2F8F)},
                                                      {1, gui::Color::Hex(0xD9653B)}}));
  for (int i = 0; i < 6; ++i) {
    p.FillRect(
        {fw * (0.1f + 0.15f * static_cast<float>(i)), fh * (i % 2 ? 0.1f : 0.45f), fw * 0.12f, fh * 0.5f},
        gui::Color{255, 255, 255, static_cast<std::uint8_t>(40 + 30 * (i % 3))}, 6);
  }
  return b;
}

struct Frame {
  explicit Frame(float scale)
      : scale(scale),
        w(static_cast<int>(std::lround(260 * scale))),
        h(static_cast<int>(std::lround(52 * scale))),
        backdrop(Desktop(w, h)) {
    model.content = {osd::Kind::kVolume, 37};
    model.backdrop = &backdrop;
    model.background = &cache;
  }
  bool Render() { return r.Render(target, w, h, scale, theme, view, true, 26, true); }
  float scale;
  int w, h;
  gui::Bitmap backdrop;
  osd::BackgroundCache cache;
  osd::CapsuleModel model;
  gui::FrameRenderer r;
  gui::Bitmap target;
  gui::Theme theme = gui::Theme::Dark();
  gui::ViewFn view = [this](gui::Ui& u) { osd::DrawCapsule(u, model); };
};

// The frame of a capsule shown anew: the backdrop was just captured, so its blur is computed and the
// resting background composed again.
void BM_CapsuleShownAnew(benchmark::State& state) {
  Frame f(static_cast<float>(state.range(0)) / 100.f);
  f.Render();
  std::uint32_t tick = 0;
  for (auto _ : state) {
    f.backdrop.row(f.h / 2)[f.w / 2] = 0xFF000000u | ++tick;  // a new photograph
    f.model.backdrop_version = tick;
    f.Render();
    benchmark::DoNotOptimize(f.target.data());
  }
}
BENCHMARK(BM_CapsuleShownAnew)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// A level change while shown: same backdrop, new percent.
void BM_CapsuleLevelChange(benchmark::State& state) {
  Frame f(static_cast<float>(state.range(0)) / 100.f);
  f.Render();
  int p = 0;
  for (auto _ : state) {
    f.model.content.percent = (p += 7) % 101;
    f.Render();
    benchmark::DoNotOptimize(f.target.data());
  }
}
BENCHMARK(BM_CapsuleLevelChange)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// A hover redraw: the glow moves, so the layers are drawn one by one (the blur result is reused).
void BM_CapsuleHover(benchmark::State& state) {
  Frame f(static_cast<float>(state.range(0)) / 100.f);
  f.model.hover = true;
  f.Render();
  int i = 0;
  for (auto _ : state) {
    f.model.hover_at = {static_cast<float>(++i % 100) / 100.f, 0.5f};
    f.Render();
    benchmark::DoNotOptimize(f.target.data());
  }
}
BENCHMARK(BM_CapsuleHover)->Arg(100)->Unit(benchmark::kMicrosecond);

// ShowVolume to a drawn frame natively: the show, the window work on the (here: this) GUI thread with
// placement and the offscreen window, and the frame.
void BM_ShowToFrame(benchmark::State& state) {
  std::deque<std::function<void()>> gui_queue;
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  gui::Application app;
  osd::CapsuleDeps deps = osd::SystemCapsuleDeps(app);
  deps.timers = base::TimerService::Manual([&] { return now; });
  deps.now = [&] { return now; };
  deps.post_to_gui = [&](std::function<void()> fn) {
    gui_queue.push_back(std::move(fn));
    return true;
  };
  osd::Capsule c(deps);
  c.Init(nullptr);
  int p = 0;
  for (auto _ : state) {
    c.Show({osd::Kind::kVolume, (p += 7) % 101, false, false});
    while (!gui_queue.empty()) {
      auto fn = std::move(gui_queue.front());
      gui_queue.pop_front();
      fn();
    }
    benchmark::DoNotOptimize(static_cast<gui::headless::HeadlessWindow*>(c.window())->Render().data());
  }
}
BENCHMARK(BM_ShowToFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
