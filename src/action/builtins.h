// The built-in action kinds, in the order of the settings window's action list.
#pragma once

#include <vector>

#include "action/action.h"
#include "action/services.h"

namespace vantrel::action {

// The descriptors of the built-in kinds, their factories working through `services`: "brightness_up",
// "brightness_down", "delay", "switch_virtual_desktop", "launch_application", "show_notification",
// "open_url", "volume_up", "volume_down", "toggle_mute", "send_keys", "media_key". A fresh list on every
// call.
std::vector<Kind> BuiltinKinds(const Services& services);

}  // namespace vantrel::action
