// The program's update checker: the toolkit's updater plugin, registered once at start, and the tray's
// interactive check. GUI thread only.
#pragma once

#include "gui/app.h"

namespace vantrel::app {

class Runtime;

// Registers the updater plugin with `app`. Run once, after the single-instance lock and before the
// runtime record exists; the plugin logs through the program logger once the runtime has handed it over.
void RegisterUpdateChecker(gui::Application& app);

// The interactive check (the tray's "检查更新"); a build without the plugin says so in a dialog.
void CheckForUpdates(Runtime& rt);

}  // namespace vantrel::app
