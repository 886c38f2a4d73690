// A small Windows program that puts the level capsule on a real desktop, for screenshots and timing
// under Wine: a colourful window fills the primary display (so the capsule's photographed backdrop has
// something to show), then the capsule shows a volume level and appears at the bottom centre.
//
//   osd_probe.exe [--quit-after-ms N] [--measure N]
//
// --quit-after-ms counts from the show (default 6000), so a slow start never cuts the picture short.
// Prints "capsule X Y W H" (where it will be, physical pixels) and "shown" at the show. --measure
// instead times N appearances and N level changes (ShowVolume to the new pixels on screen) and the
// capture of the capsule's rectangle, and prints their medians.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/timer.h"
#include "gui/app.h"
#include "gui/desktop.h"
#include "gui/painter.h"
#include "gui/window.h"
#include "osd/capsule.h"
#include "osd/placement.h"
#include "platform/capture.h"

using namespace vantrel;  // NOLINT(google-build-using-namespace): a small program
using Clock = std::chrono::steady_clock;

namespace {

void Say(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

class StdoutSink : public base::LogSink {
 public:
  void Write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
};

void Wallpaper(gui::Painter& p, const gui::Rect& r) {
  p.FillRect(r, gui::Paint::Linear(135, {{0, gui::Color::Hex(0x1D3B6F)},
                                         {0.5f, gui::Color::Hex(0x7A3E9D)},
                                         {1, gui::Color::Hex(0xE0823D)}}));
  for (int i = 0; i < 24; ++i) {
    const float x = r.x + i * r.w / 24;
    p.FillRect({x, r.y, r.w / 48, r.h},
               gui::Color{255, 255, 255, static_cast<std::uint8_t>(i % 3 ? 30 : 90)});
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Polls one screen pixel until it differs from `before` (by more than a little); milliseconds, or -1.
double WaitForChange(int x, int y, platform::Rgb before, Clock::time_point since) {
  while (Clock::now() - since < std::chrono::seconds(3)) {
    if (auto c = platform::ScreenPixel(x, y)) {
      if (std::abs(c->r - before.r) + std::abs(c->g - before.g) + std::abs(c->b - before.b) > 24) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
      }
    }
  }
  return -1;
}

void ShowVolume(osd::Capsule& capsule, int percent) {
  capsule.Show({osd::Kind::kVolume, percent, false, false});
}

void Measure(gui::Application& app, osd::Capsule& capsule, const osd::Placement& place, int n) {
  const auto& r = place.physical;
  // A point on the level bar that the fill reaches at 80 % and not at 10 %.
  const int bx = r.x + static_cast<int>((42 + 152 * 0.5) * r.w / 260.0), by = r.y + r.h / 2;
  std::vector<double> appear, change, capture;
  for (int i = 0; i < n; ++i) {
    const platform::Rgb before = platform::ScreenPixel(bx, by).value_or(platform::Rgb{});
    const auto t0 = Clock::now();
    ShowVolume(capsule, 10);
    appear.push_back(WaitForChange(bx, by, before, t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int k = 0; k < 3; ++k) {
      const platform::Rgb low = platform::ScreenPixel(bx, by).value_or(platform::Rgb{});
      const auto t1 = Clock::now();
      ShowVolume(capsule, 80);
      change.push_back(WaitForChange(bx, by, low, t1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ShowVolume(capsule, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));  // hidden again
  }
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    auto img = platform::CaptureRect(r.x, r.y, r.w, r.h);
    if (img.ok()) capture.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "median ms: show to pixels on screen %.2f (n=%zu), level change to pixels %.2f (n=%zu), "
                "capture %dx%d %.3f (n=%zu)",
                Median(appear), appear.size(), Median(change), change.size(), r.w, r.h, Median(capture),
                capture.size());
  Say(buf);
  app.Quit();
}

}  // namespace

int main(int argc, char** argv) {
  int quit_after_ms = 6000, measure = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quit-after-ms") quit_after_ms = std::atoi(argv[i + 1]);
    if (a == "--measure") measure = std::atoi(argv[i + 1]);
  }
  gui::Application app;
  app.SetName("osdprobe");
  osd::Capsule capsule(osd::SystemCapsuleDeps(app));
  static base::LevelVar level(base::Level::kDebug);
  auto logger = std::make_shared<base::Logger>(std::make_unique<StdoutSink>(), &level);

  std::unique_ptr<gui::Window> wall;
  app.WhenReady([&] {
    const gui::Display primary = gui::PrimaryDisplay();
    gui::WindowOptions o;
    o.title = "osd probe wallpaper";
    o.size = {primary.bounds.w, primary.bounds.h};
    o.position = gui::Point{primary.bounds.x, primary.bounds.y};
    o.frameless = true;
    o.resizable = false;
    o.non_activating = true;
    o.hide_from_taskbar = true;
    wall = gui::NewWindow(o);
    wall->SetView([](gui::Ui& u) { u.Canvas(gui::Props().Fill(), Wallpaper); });
    wall->ShowNoActivate();
    // Give the wallpaper time to reach the screen before the capsule photographs it.
    base::TimerService::Shared().After(std::chrono::milliseconds(800), [&app, &capsule, logger, measure,
                                                                        quit_after_ms] {
      app.Post([&app, &capsule, logger, measure, quit_after_ms] {
        capsule.Init(logger);
        capsule.SetPosition("bottom", 64);
        const gui::PixelPoint at = gui::PointerPositionPx();
        const osd::Placement place = osd::PlaceNearPointer(gui::Displays(), at, osd::Edge::kBottom, 64);
        const auto& r = place.physical;
        Say("capsule " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
            std::to_string(r.h));
        if (measure > 0) {
          std::thread([&app, &capsule, place, measure] { Measure(app, capsule, place, measure); }).detach();
          return;
        }
        ShowVolume(capsule, 37);
        Say("shown");
        if (quit_after_ms > 0) {
          base::TimerService::Shared().After(std::chrono::milliseconds(quit_after_ms),
                                             [&app] { app.Quit(); });
        }
      });
    });
  });
  const base::Status st = app.Run();
  if (wall) wall->Destroy();
  if (!st.ok()) {
    Say("main loop failed: " + st.error().message());
    return 1;
  }
  Say("bye");
  return 0;
}
