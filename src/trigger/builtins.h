// The built-in trigger kinds. Registered once by the program entry during initialisation, before any
// other code runs and on one thread.
#pragma once

#include <vector>

#include "trigger/trigger.h"

namespace vantrel::trigger {

// The descriptors of the built-in kinds in the order of the settings window's list: "mouse_corner",
// "mouse_edge_wheel", "hotkey". A fresh list on every call.
std::vector<Kind> BuiltinKinds();

// Registers BuiltinKinds() in that order.
void RegisterBuiltins();

}  // namespace vantrel::trigger
