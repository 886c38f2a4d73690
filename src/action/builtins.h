// Registration of every action kind. Called once by the program entry during initialisation, before any
// other code runs and on one thread.
#pragma once

namespace vantrel::action {

// Registers the action kinds in the order of the settings window's action list:
// "brightness_up", "brightness_down", "delay", "switch_virtual_desktop", "launch_application",
// "show_notification", "open_url", "volume_up", "volume_down", "toggle_mute".
void RegisterBuiltins();

}  // namespace vantrel::action
