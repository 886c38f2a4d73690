// The settings window as the program makes it: its options wired to the runtime's file, logger, activity
// log and configuration apply, and the activity log's listener that refreshes an open activity page. GUI
// thread only; the runtime owns the window it returns.
#pragma once

#include <memory>

#include "settings/window.h"

namespace vantrel::app {

class Runtime;

// Made at the end of the runtime's start, after the first apply; `rt` outlives the window.
std::unique_ptr<settings::Window> MakeSettingsWindow(Runtime& rt);

}  // namespace vantrel::app
