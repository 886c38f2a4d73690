#include "app/settings_window.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/runtime.h"
#include "app/tray.h"
#include "base/version.h"
#include "config/storage.h"
#include "trigger/hotkey_record.h"

namespace vantrel::app {

std::unique_ptr<settings::Window> MakeSettingsWindow(Runtime& rt) {
  gui::Application& app = rt.application();
  settings::Options o;
  const std::string path = rt.CfgPath();
  // The file as it is, left alone when it cannot be used: then the window shows the rules in use and
  // does not save over the user's text.
  o.load = [path, &rt] {
    config::LoadResult r =
        config::LoadFile(path, std::chrono::milliseconds::zero(), config::OnUnusable::kLeave);
    if (r.error && r.error->Is(config::kErrConfigUnusable)) {
      const std::shared_ptr<const config::Config> in_use = rt.CurrentConfig();
      return settings::LoadOutcome{in_use ? std::optional<config::Config>(*in_use) : std::nullopt,
                                   base::Error(ConfigProblemNotice(path, r.problem, "", false).body), false};
    }
    return settings::LoadOutcome{std::move(r.config), std::move(r.error)};
  };
  o.save = [path](const config::Config& c) { return config::Save(path, c); };
  o.auto_start = [&app] { return app.OpenAtLogin(); };
  o.set_auto_start = [&app](bool on) { return app.SetOpenAtLogin(on); };
  const std::string dir = rt.AppDir();
  o.open_config_dir = [&rt, dir] { OpenForUser(rt, dir, "配置目录"); };
  o.config_path = path;
  o.open_path = [&rt, path](const std::string& file) {
    OpenForUser(rt, file, file == path ? "配置文件" : "备份文件");
  };
  o.version = base::version::Version();
  o.kinds = rt.kinds();
  o.logger = rt.logger();
  o.on_saved = [&rt](const config::Config& c) {
    rt.SetLogLevel(c.global.log_level);
    rt.ApplyConfig(c);
  };
  o.activity = &rt.activity();
  o.probe_hotkey = trigger::ProbeHotkey;
  // The log wakes the GUI thread once per read, however many lines the writers add in between; a window
  // that is closed or on another page reads nothing, so the log stays quiet until the page is shown.
  rt.activity().SetListener([&rt] {
    rt.application().Post([&rt] {
      if (settings::Window* s = rt.SettingsWindow()) {
        s->ActivityChanged();
      }
    });
  });
  auto w = std::make_unique<settings::Window>(app, std::move(o));
  w->SetDark(app.ShouldUseDarkColors());
  app.OnThemeUpdated([&rt](bool dark) {
    if (settings::Window* s = rt.SettingsWindow()) {
      s->SetDark(dark);
    }
  });
  // Triggers that failed before the window existed (the first apply comes first); a later apply posts
  // its own set after this.
  w->TriggersFailed(rt.trigger_failures());
  return w;
}

}  // namespace vantrel::app
