// The built-in trigger kinds, in the order of the settings window's list.
#pragma once

#include <memory>
#include <vector>

#include "base/log.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

// The descriptors of the built-in kinds: "mouse_corner", "mouse_edge_wheel", "hotkey"; their triggers
// write their records to `log`. A fresh list on every call.
std::vector<Kind> BuiltinKinds(const std::shared_ptr<base::Logger>& log);

}  // namespace vantrel::trigger
