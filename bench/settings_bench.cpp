// Frame cost of the settings window drawing the real view over its state: 6 rules (the defaults) and
// 200 rules, at 100 % and 150 % display scale, 1024 × 720 units.
#include <benchmark/benchmark.h>

#include <cmath>

#include "config/config.h"
#include "gui/window.h"
#include "settings/state.h"
#include "settings/view.h"

namespace {

using namespace vantrel;  // NOLINT(google-build-using-namespace)

void BM_SettingsFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  config::Config cfg = config::Default();
  const config::Rule model = cfg.rules.front();
  for (int i = static_cast<int>(cfg.rules.size()); i < state.range(1); ++i) {
    config::Rule r = model;
    r.id = "rule-" + std::to_string(i);
    r.name = "规则 " + std::to_string(i);
    cfg.rules.push_back(r);
  }
  settings::Options o;
  o.load = [&] { return settings::LoadOutcome{cfg, std::nullopt}; };
  settings::WindowState w(o);
  w.Reload();
  gui::ScrollState scroll;
  gui::FrameRenderer r;
  gui::Bitmap target;
  const gui::Theme theme = gui::Theme::Light();
  gui::ViewFn view = [&](gui::Ui& u) { settings::View(u, w, scroll); };
  const int pw = static_cast<int>(std::lround(1024 * scale));
  const int ph = static_cast<int>(std::lround(720 * scale));
  r.Render(target, pw, ph, scale, theme, view, false, 0, true);  // warm the glyph cache
  for (auto _ : state) {
    r.Render(target, pw, ph, scale, theme, view, false, 0, true);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_SettingsFrame)->ArgsProduct({{100, 150}, {6, 200}})->Unit(benchmark::kMillisecond);

}  // namespace
