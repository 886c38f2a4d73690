// The settings window's content: the sidebar with the page switch and the rule list, the header with
// the status line and the save button, and the rules and general pages. Rebuilt from the window state
// on every frame; controls change the state in the same pass. GUI thread only.
#pragma once

#include "gui/ui.h"
#include "settings/state.h"

namespace vantrel::settings {

// The content scroll position, owned beside the state by the window.
void View(gui::Ui& u, WindowState& w, gui::ScrollState& scroll);

// The header's subtitle on the rules page: "还没有规则" or "共 %d 条规则 · %d 条已启用".
std::string RuleSummary(const config::Config& cfg);

}  // namespace vantrel::settings
