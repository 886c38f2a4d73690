// The program's update checker: the toolkit's updater plugin, registered once at start, and the tray's
// interactive check. GUI thread only.
#pragma once

#include <memory>

#include "base/log.h"
#include "gui/app.h"

namespace vantrel::app {

class Runtime;

// Registers the updater plugin with `app`; it writes its records to `log`. Run once, after the
// single-instance lock and before the runtime record exists.
void RegisterUpdateChecker(gui::Application& app, std::shared_ptr<base::Logger> log);

// The interactive check (the tray's "检查更新"); a build without the plugin says so in a dialog.
void CheckForUpdates(Runtime& rt);

}  // namespace vantrel::app
