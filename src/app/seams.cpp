#include "app/seams.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "action/registry.h"
#include "app/osdwheel.h"
#include "app/runtime.h"
#include "app/tray.h"
#include "base/fs.h"
#include "base/version.h"
#include "config/storage.h"
#include "gui/dialog.h"
#include "gui/update/plugin.h"
#include "platform/clean_quit.h"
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

}  // namespace

void RegisterUpdateChecker(gui::Application& app) {
  gui::update::UpdaterOptions o;
  // The runtime, made right after this, hands the program logger to the packages; the updater asks
  // for it whenever it logs, so its records reach "app.log" once there is one.
  o.logger = [] { return action::Logger(); };
  // An update restart must not look like an orderly quit to the supervisor: the marker that the quit
  // listener has just written goes again before the process ends.
  o.before_restart = [&app] {
    const std::string logs = base::JoinPath(app.UserDataPath(), "logs");
    (void)base::RemoveFile(base::JoinPath(logs, platform::kCleanQuitFileName));
  };
  auto plugin = gui::update::UseUpdater(app, std::move(o));
  if (!plugin.ok()) {
    // Only a broken build registers the updater twice: a start-up failure, with its crash report.
    throw std::logic_error("register updater: " + plugin.error().message());
  }
}

std::unique_ptr<FullscreenWatcher> NewFullscreenWatcher(std::chrono::milliseconds interval) {
  return std::make_unique<SystemFullscreenWatcher>(interval);
}

void StartOSDPointer(Runtime& rt, const base::Context& ctx) { StartOSDWheel(rt, ctx); }
void BuildTray(Runtime& rt) {
  if (rt.tray() != nullptr) {
    return;
  }
  const std::shared_ptr<const config::Config> cfg = rt.currentConfig();
  rt.setTray(TrayMenu::Make(rt, cfg ? *cfg : config::Default()));
}

void BuildSettingsWindow(Runtime& rt) {
  if (rt.settingsWindow() != nullptr) {
    return;
  }
  gui::Application& app = rt.application();
  settings::Options o;
  const std::string path = rt.cfgPath();
  // The file as it is, left alone when it cannot be used: then the window shows the rules in use and
  // does not save over the user's text.
  o.Load = [path, &rt] {
    config::LoadResult r =
        config::LoadFile(path, std::chrono::milliseconds::zero(), config::OnUnusable::kLeave);
    if (r.error && r.error->Is(config::kErrConfigUnusable)) {
      const std::shared_ptr<const config::Config> in_use = rt.currentConfig();
      return settings::LoadOutcome{in_use ? std::optional<config::Config>(*in_use) : std::nullopt,
                                   base::Error(ConfigProblemNotice(path, r.problem, "", false).body), false};
    }
    return settings::LoadOutcome{std::move(r.config), std::move(r.error)};
  };
  o.Save = [path](const config::Config& c) { return config::Save(path, c); };
  o.AutoStart = [&app] { return app.OpenAtLogin(); };
  o.SetAutoStart = [&app](bool on) { return app.SetOpenAtLogin(on); };
  const std::string dir = rt.appDir();
  o.OpenConfigDir = [&rt, dir] { OpenForUser(rt, dir, "配置目录"); };
  o.ConfigPath = path;
  o.OpenPath = [&rt, path](const std::string& file) {
    OpenForUser(rt, file, file == path ? "配置文件" : "备份文件");
  };
  o.Version = base::version::Version();
  o.Logger = rt.logger();
  o.OnSaved = [&rt](const config::Config& c) {
    rt.setLogLevel(c.Global.LogLevel);
    rt.applyConfig(c);
  };
  o.Activity = &rt.activity();
  // The log wakes the GUI thread once per read, however many lines the writers add in between; a window
  // that is closed or on another page reads nothing, so the log stays quiet until the page is shown.
  rt.activity().SetListener([&rt] {
    rt.application().Post([&rt] {
      if (settings::Window* s = rt.settingsWindow()) {
        s->ActivityChanged();
      }
    });
  });
  auto w = std::make_unique<settings::Window>(std::move(o));
  w->SetDark(app.ShouldUseDarkColors());
  app.OnThemeUpdated([&rt](bool dark) {
    if (settings::Window* s = rt.settingsWindow()) {
      s->SetDark(dark);
    }
  });
  rt.setSettingsWindow(std::move(w));
  // Triggers that failed before the window existed (the first apply comes first); a later apply posts
  // its own set after this.
  rt.settingsWindow()->TriggersFailed(rt.triggerFailures());
}

void CleanUpLegacyAutoStart(Runtime& rt) { migrateAutoStart(rt, gui::SystemRunKey(), rt.tray()); }

void SyncTrayChecks(Runtime& rt, const config::Config& cfg) {
  if (TrayMenu* tray = rt.tray()) {
    tray->Sync(cfg);
  }
  // An open settings window learns of every applied configuration (its own saves included) on the GUI
  // thread, where it lives.
  if (rt.settingsWindow() != nullptr) {
    rt.application().Post([&rt, cfg] {
      if (settings::Window* w = rt.settingsWindow()) {
        w->ConfigApplied(cfg);
      }
    });
  }
}

void ShowSettingsWindow(Runtime& rt) {
  if (settings::Window* w = rt.settingsWindow()) {
    w->Show();
  }
}

void CheckForUpdates(Runtime& rt) {
  auto plugin = std::dynamic_pointer_cast<gui::update::UpdaterPlugin>(
      rt.application().FindPlugin(gui::update::UpdaterPlugin::kName));
  if (!plugin) {
    rt.logger()->Warn("update check unavailable", {{"err", "updater not registered"}});
    gui::ShowErrorBox("Vantrel", "检查更新失败：更新组件未启用。");
    return;
  }
  plugin->CheckNow();
}

}  // namespace vantrel::app
