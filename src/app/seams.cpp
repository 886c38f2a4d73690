#include "app/seams.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "app/runtime.h"
#include "app/tray.h"
#include "base/version.h"
#include "config/storage.h"
#include "platform/fullscreen.h"
#include "platform/shell.h"
#include "settings/window.h"

namespace vantrel::app {
namespace {

class SystemFullscreenWatcher : public FullscreenWatcher {
 public:
  explicit SystemFullscreenWatcher(std::chrono::milliseconds interval) : w_(interval) {}
  void Start() override { w_.Start(); }
  void Stop() override { w_.Stop(); }
  bool IsFullscreen() const override { return w_.IsFullscreen(); }

 private:
  platform::FullscreenWatcher w_;
};

// The settings window of the process: made on the GUI thread at start, used there, alive until the
// process ends (the runtime it calls back into lives as long).
std::atomic<settings::Window*> g_settings{nullptr};
// The tray of the process: made on the GUI thread at start; its check marks are set from any thread.
std::atomic<TrayMenu*> g_tray{nullptr};

}  // namespace

void RegisterUpdateChecker(gui::Application& /*app*/) {}

std::unique_ptr<FullscreenWatcher> NewFullscreenWatcher(std::chrono::milliseconds interval) {
  return std::make_unique<SystemFullscreenWatcher>(interval);
}

void StartOSDPointer(Runtime& /*rt*/, const base::Context& /*ctx*/) {}
void BuildTray(Runtime& rt) {
  if (g_tray.load() != nullptr) {
    return;
  }
  const std::shared_ptr<const config::Config> cfg = rt.currentConfig();
  std::unique_ptr<TrayMenu> tray = TrayMenu::Make(rt, cfg ? *cfg : config::Default());
  g_tray.store(tray.release());  // lives until the process ends
}

void BuildSettingsWindow(Runtime& rt) {
  if (g_settings != nullptr) {
    return;
  }
  gui::Application& app = rt.application();
  settings::Options o;
  const std::string path = rt.cfgPath();
  o.Load = [path] {
    config::LoadResult r = config::LoadFile(path);
    return settings::LoadOutcome{std::move(r.config), std::move(r.error)};
  };
  o.Save = [path](const config::Config& c) { return config::Save(path, c); };
  o.AutoStart = [&app] { return app.OpenAtLogin(); };
  o.SetAutoStart = [&app](bool on) { return app.SetOpenAtLogin(on); };
  const std::string dir = rt.appDir();
  o.OpenConfigDir = [dir] { (void)platform::OpenPath(dir); };
  o.Version = base::version::Version();
  o.Logger = rt.logger();
  o.OnSaved = [&rt](const config::Config& c) {
    rt.setLogLevel(c.Global.LogLevel);
    rt.applyConfig(c);
  };
  auto* w = new settings::Window(std::move(o));  // lives until the process ends
  w->SetDark(app.ShouldUseDarkColors());
  app.OnThemeUpdated([w](bool dark) { w->SetDark(dark); });
  g_settings.store(w);
}

void CleanUpLegacyAutoStart(Runtime& rt) { migrateAutoStart(rt, gui::SystemRunKey(), g_tray.load()); }

void SyncTrayChecks(Runtime& rt, const config::Config& cfg) {
  if (TrayMenu* tray = g_tray.load()) {
    tray->Sync(cfg);
  }
  // An open settings window learns of every applied configuration (its own saves included) on the GUI
  // thread, where it lives.
  rt.application().Post([cfg] {
    if (settings::Window* w = g_settings.load()) {
      w->ConfigApplied(cfg);
    }
  });
}

void ShowSettingsWindow(Runtime& /*rt*/) {
  if (settings::Window* w = g_settings.load()) {
    w->Show();
  }
}

void CheckForUpdates(Runtime& /*rt*/) {}

}  // namespace vantrel::app
