// Frame cost of the toolkit's own drawing: the gallery's sheet of painter samples (text in two scripts,
// icons, gradients, a backdrop blur) filling a 1000 × 470 window, at 100 % and 150 % display scale. The
// product's views are measured where they live: settings_bench (the settings window) and osd_bench (the
// level capsule).
#include <benchmark/benchmark.h>

#include <cmath>

#include "gallery/views.h"
#include "gui/window.h"

namespace {

using namespace vantrel;  // NOLINT(google-build-using-namespace)

void BM_PainterSheetFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  gui::FrameRenderer r;
  gui::Bitmap target;
  const gui::Theme theme = gui::Theme::Light();
  const gui::ViewFn view = [](gui::Ui& u) { gallery::PainterSheet(u); };
  const int w = static_cast<int>(std::lround(1000 * scale)), h = static_cast<int>(std::lround(470 * scale));
  r.Render(target, w, h, scale, theme, view, false, 0, true);  // warm the glyph cache
  for (auto _ : state) {
    r.Render(target, w, h, scale, theme, view, false, 0, true);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_PainterSheetFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace
