// The built-in action kinds. Registered once by the program entry during initialisation, before any
// other code runs and on one thread.
#pragma once

#include <vector>

#include "action/action.h"

namespace vantrel::action {

// The descriptors of the built-in kinds in the order of the settings window's action list:
// "brightness_up", "brightness_down", "delay", "switch_virtual_desktop", "launch_application",
// "show_notification", "open_url", "volume_up", "volume_down", "toggle_mute". A fresh list on every call.
std::vector<Kind> BuiltinKinds();

// Registers BuiltinKinds() in that order.
void RegisterBuiltins();

}  // namespace vantrel::action
