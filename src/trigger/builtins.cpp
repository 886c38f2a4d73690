#include "trigger/builtins.h"

#include "trigger/hotkey.h"
#include "trigger/registry.h"

namespace vantrel::trigger {

void RegisterBuiltins() {
  // Each kind adds its registration here as it lands, in this order:
  //   hotkey, mouse_corner, mouse_edge_wheel
  Register(kHotkeyType, NewHotkeyTrigger);
}

}  // namespace vantrel::trigger
