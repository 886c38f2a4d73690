// The built-in trigger kinds, in the order of the settings window's list.
#pragma once

#include <vector>

#include "trigger/services.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

// The descriptors of the built-in kinds: "mouse_corner", "mouse_edge_wheel", "hotkey", made over
// `services` (whose displays must be set). A fresh list on every call; the pointer triggers made from
// one list share one reading task (PointerWatch).
std::vector<Kind> BuiltinKinds(const Services& services);

}  // namespace vantrel::trigger
