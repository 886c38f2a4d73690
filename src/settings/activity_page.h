// The settings window's activity page: what the program did lately (gestures, the rules they ran or why
// none did, each action's result, configuration changes and trigger failures), newest first, from the
// activity log the runtime keeps. The page reads the log again only when the log has changed since its
// last read, so drawing it costs no copy while nothing happens. GUI thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "gui/ui.h"
#include "rule/activity.h"

namespace vantrel::settings {

struct ActivityView {
  rule::ActivityLog* log = nullptr;  // the runtime's; null shows the empty page
  std::vector<rule::ActivityEntry> shown;
  std::uint64_t seen = std::numeric_limits<std::uint64_t>::max();  // the log's version when read

  // Reads the log again when it has changed since the last read; true when it did.
  bool Refresh();
};

// The page's content, inside the window's scroll area.
void ActivityPage(gui::Ui& u, ActivityView& a);

}  // namespace vantrel::settings
