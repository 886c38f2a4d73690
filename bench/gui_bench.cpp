// Frame costs of the toolkit: a settings page filling a 1024 × 720 window, and the level capsule with its
// blurred backdrop and gradient layers, at 100 % and 150 % display scale. The views are the gallery's.
#include <benchmark/benchmark.h>

#include <cmath>

#include "gallery/views.h"
#include "gui/window.h"

namespace {

using namespace vantrel;  // NOLINT(google-build-using-namespace)

void BM_SettingsPageFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  gui::FrameRenderer r;
  gui::Bitmap target;
  gallery::PageState page;
  const gui::Theme theme = gui::Theme::Light();
  gui::ViewFn view = [&](gui::Ui& u) { gallery::SettingsPage(u, page); };
  const int w = static_cast<int>(std::lround(1024 * scale)), h = static_cast<int>(std::lround(720 * scale));
  r.Render(target, w, h, scale, theme, view, false, 0, true);  // warm the glyph cache
  for (auto _ : state) {
    r.Render(target, w, h, scale, theme, view, false, 0, true);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_SettingsPageFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// range(1) = 1: the backdrop changes before every frame, so the blur cannot reuse its last result (a
// capsule shown anew); 0: only the content on top changes (level changes and hover redraws).
void BM_CapsuleFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  const bool new_backdrop = state.range(1) != 0;
  const int w = static_cast<int>(std::lround(260 * scale)), h = static_cast<int>(std::lround(52 * scale));
  gui::Bitmap backdrop = gallery::MakeBackdrop(w, h);
  gallery::CapsuleState capsule;
  capsule.backdrop = &backdrop;
  gui::FrameRenderer r;
  gui::Bitmap target;
  const gui::Theme theme = gui::Theme::Dark();
  gui::ViewFn view = [&](gui::Ui& u) { gallery::Capsule(u, capsule); };
  r.Render(target, w, h, scale, theme, view, true, 26, true);
  std::uint32_t tick = 0;
  for (auto _ : state) {
    if (new_backdrop) {
      backdrop.row(h / 2)[w / 2] = 0xFF000000u | ++tick;
    }
    r.Render(target, w, h, scale, theme, view, true, 26, true);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_CapsuleFrame)->ArgsProduct({{100, 150}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
