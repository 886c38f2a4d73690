#include "app/updates.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/runtime.h"
#include "base/fs.h"
#include "gui/dialog.h"
#include "gui/update/plugin.h"
#include "platform/clean_quit.h"

namespace vantrel::app {

void RegisterUpdateChecker(gui::Application& app, std::shared_ptr<base::Logger> log) {
  gui::update::UpdaterOptions o;
  o.logger = [log = std::move(log)] { return log; };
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
