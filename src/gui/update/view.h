// The updater's window: its options and the view that shows an Updater's status with the buttons that
// fit it. Texts are simplified Chinese (the window language "zh"). GUI thread, inside the window's
// frame.
#pragma once

#include <functional>

#include "gui/ui.h"
#include "gui/window.h"
#include "update/updater.h"

namespace vantrel::gui::update {

using vantrel::update::Updater;

gui::WindowOptions UpdaterWindowOptions();

// Draws the status of `up`; its buttons call Install and Cancel, or `close` (which closes the window).
void UpdaterView(gui::Ui& u, Updater& up, const std::function<void()>& close);

}  // namespace vantrel::gui::update
