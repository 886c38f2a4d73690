// The toolkit gallery: the product's settings window and level capsule, and the toolkit's painter
// samples. Natively it renders them offscreen and writes PNG files; on Windows it opens real windows
// (the settings window and the capsule) and runs a message loop.
//
//   gallery [--out DIR]             native: PNG files into DIR (default "gallery-out")
//   gallery.exe [--quit-after SEC]  Windows: windows on screen, closing by themselves after SEC seconds
//   gallery --font-memory           both: private memory added by the fonts and one settings frame
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/fs.h"
#include "gui/headless/headless_window.h"
#include "gui/window.h"
#include "osd/placement.h"
#include "osd/view.h"
#include "settings/state.h"
#include "views.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <psapi.h>
#endif

using namespace vantrel;  // NOLINT(google-build-using-namespace): a small program

namespace {

int Fail(const base::Status& s) {
  std::fprintf(stderr, "gallery: %s\n", s.error().message().c_str());
  return 1;
}

int RenderPngs(const std::string& out) {
  if (auto s = base::MkdirAll(out); !s.ok()) {
    return Fail(s);
  }
  auto save = [&](gui::headless::HeadlessWindow& w, const std::string& name) {
    std::string path = base::JoinPath(out, name);
    auto s = w.SavePng(path);
    if (!s.ok()) {
      std::fprintf(stderr, "gallery: %s\n", s.error().message().c_str());
    }
    std::printf("%s\n", path.c_str());
  };
  // The settings window in both themes and on both pages; one picture with a drop-down open.
  for (bool dark : {false, true}) {
    for (int page : {settings::kRulesPage, settings::kGeneralPage}) {
      gallery::SettingsPage st(page);
      gui::WindowOptions o;
      o.title = "Vantrel · 设置";
      o.size = {1024, 720};
      gui::headless::HeadlessWindow w(o);
      w.SetTheme(dark ? gui::Theme::Dark() : gui::Theme::Light());
      w.SetView([&](gui::Ui& u) { st.Draw(u); });
      w.Render();
      if (page == settings::kRulesPage) {
        // Focus the name field and hover a list item, so those states show.
        if (auto r = w.ui().Find("规则名称")) {
          w.Click({r->x + 60, r->bottom() + 20});
        }
        if (auto r = w.ui().Find("规则列表")) {
          w.PointerMove({r->x + 40, r->y + 36 * 2 + 100});
        }
      } else {
        if (auto r = w.ui().Find("出现位置")) {
          w.Click({r->x + 40, r->bottom() + 20});
        }
      }
      save(w, std::string("page-") + (page == settings::kGeneralPage ? "general" : "rules") +
                  (dark ? "-dark" : "-light") + ".png");
    }
  }
  // A rule whose actions send keys, selected, in both themes.
  for (bool dark : {false, true}) {
    gallery::SettingsPage st(settings::kRulesPage, gallery::KeyRules());
    gui::WindowOptions o;
    o.size = {1024, 1560};  // tall enough for the whole rule, its actions at the end
    gui::headless::HeadlessWindow w(o);
    w.SetTheme(dark ? gui::Theme::Dark() : gui::Theme::Light());
    w.SetView([&](gui::Ui& u) { st.Draw(u); });
    save(w, std::string("page-rules-keys-") + (dark ? "dark" : "light") + ".png");
  }
  // The rules page at 150 % display scale.
  {
    gallery::SettingsPage st;
    gui::WindowOptions o;
    o.size = {1024, 720};
    gui::headless::HeadlessWindow w(o);
    w.SetScale(1.5f);
    w.SetView([&](gui::Ui& u) { st.Draw(u); });
    save(w, "page-rules-light-150.png");
  }
  // Painter samples.
  for (bool dark : {false, true}) {
    gui::WindowOptions o;
    o.size = {1000, 470};
    gui::headless::HeadlessWindow w(o);
    w.SetTheme(dark ? gui::Theme::Dark() : gui::Theme::Light());
    w.SetView([](gui::Ui& u) { gallery::PainterSheet(u); });
    save(w, std::string("painter-") + (dark ? "dark" : "light") + ".png");
  }
  // The capsule over a photographed backdrop, at 100 % and 150 %, in its states, as its window draws it.
  struct Variant {
    const char* name;
    osd::CapsuleModel m;
    float scale;
  };
  using osd::Kind;
  std::vector<Variant> variants = {
      {"capsule-volume", {.content = {Kind::kVolume, 37}}, 1.f},
      {"capsule-volume-hover",
       {.content = {Kind::kVolume, 37}, .hover = true, .hover_at = {0.62f, 0.5f}},
       1.f},
      {"capsule-muted", {.content = {Kind::kMute, -1, true}}, 1.f},
      {"capsule-brightness", {.content = {Kind::kBrightness, 80}}, 1.f},
      {"capsule-volume-150",
       {.content = {Kind::kVolume, 100}, .hover = true, .hover_at = {0.3f, 0.5f}},
       1.5f},
      {"capsule-vertical", {.content = {Kind::kBrightness, 60}, .vertical = true}, 1.f},
  };
  for (auto& v : variants) {
    const gui::Size size = osd::CapsuleSize(v.m.vertical ? osd::Edge::kLeft : osd::Edge::kBottom);
    gui::Bitmap backdrop = gallery::MakeBackdrop(static_cast<int>(std::lround(size.w * v.scale)),
                                                 static_cast<int>(std::lround(size.h * v.scale)));
    v.m.backdrop = &backdrop;
    const std::string path = base::JoinPath(out, std::string(v.name) + ".png");
    if (auto s = gui::SavePng(osd::RenderCapsule(v.m, v.scale), path); !s.ok()) {
      std::fprintf(stderr, "gallery: %s\n", s.error().message().c_str());
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}

// Private memory of this process in bytes: the commit charge on Windows, resident anonymous memory
// natively. Pages of mapped files are not counted by either: they belong to the system's file cache.
std::size_t PrivateBytes() {
#ifdef _WIN32
  // PagefileUsage is the commit charge, the same figure as PrivateUsage (which Wine leaves at 0).
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, pmc.cb)) return 0;
  return pmc.PagefileUsage;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) {
      return std::strtoull(line.c_str() + 8, nullptr, 10) * 1024;
    }
  }
  return 0;
#endif
}

// Loads the fonts and draws the settings page once, offscreen, and reports what that added.
int FontMemory() {
  const std::size_t before = PrivateBytes();
  gallery::SettingsPage page;
  gui::FrameRenderer r;
  gui::Bitmap target;
  const std::size_t renderer = PrivateBytes();
  const gui::ViewFn view = [&](gui::Ui& u) { page.Draw(u); };
  r.Render(target, 1024, 720, 1.f, gui::Theme::Light(), view, false, 0, true);
  const std::size_t after = PrivateBytes();
  // The frame's own bitmap is not the fonts' doing.
  const std::size_t bitmap = static_cast<std::size_t>(target.width()) * target.height() * 4;
  std::printf("private memory: %.0f KiB before, %.0f KiB after renderer, %.0f KiB after one frame\n",
              static_cast<double>(before) / 1024.0, static_cast<double>(renderer) / 1024.0,
              static_cast<double>(after) / 1024.0);
  std::printf(
      "fonts and one settings frame: +%.0f KiB (without the %.0f KiB frame bitmap)\n",
      (static_cast<double>(after) - static_cast<double>(before) - static_cast<double>(bitmap)) / 1024.0,
      static_cast<double>(bitmap) / 1024.0);
  for (const std::string& f : gui::Fonts::Default().FacePaths()) {
    std::printf("face: %s\n", f.c_str());
  }
  return 0;
}

#ifdef _WIN32
int RunWindows(int quit_after_seconds) {
  gallery::SettingsPage page;
  gui::WindowOptions o;
  o.title = "Vantrel · 设置";
  o.size = {1024, 720};
  o.min_size = {900, 560};
  o.position = gui::Point{40, 40};
  auto settings_window = gui::NewWindow(o);
  settings_window->SetView([&](gui::Ui& u) { page.Draw(u); });
  settings_window->Show();

  const osd::CapsuleModel cap{.content = {osd::Kind::kVolume, 37}};
  gui::WindowOptions co;
  co.title = "Vantrel · 调节提示";
  co.size = osd::CapsuleSize(osd::Edge::kBottom);
  co.position = gui::Point{420, 660};  // over the settings window, so its translucency shows
  co.frameless = co.transparent = co.always_on_top = co.non_activating = co.hide_from_taskbar =
      co.ignore_mouse = true;
  co.resizable = false;
  co.corner_radius = co.size.h / 2;
  auto capsule = gui::NewWindow(co);
  capsule->SetView([&](gui::Ui& u) { osd::DrawCapsule(u, cap); });
  capsule->ShowNoActivate();

  bool quit = false;
  settings_window->AddClosedListener([&] { quit = true; });
  if (quit_after_seconds > 0) SetTimer(nullptr, 0, static_cast<UINT>(quit_after_seconds) * 1000, nullptr);
  MSG msg;
  while (!quit && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  capsule->Destroy();
  settings_window->Destroy();
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string out = "gallery-out";
  int quit_after = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--quit-after" && i + 1 < argc) {
      quit_after = std::atoi(argv[++i]);
    } else if (a == "--font-memory") {
      return FontMemory();
    }
  }
#ifdef _WIN32
  if (out == "gallery-out" || quit_after > 0) return RunWindows(quit_after);
#else
  (void)quit_after;
#endif
  return RenderPngs(out);
}
