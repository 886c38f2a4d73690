#include "trigger/builtins.h"

#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"
#include "trigger/registry.h"

namespace vantrel::trigger {

void RegisterBuiltins() {
  // Each kind adds its registration here as it lands, in this order:
  //   hotkey, mouse_corner, mouse_edge_wheel
  Register(kHotkeyType, NewHotkeyTrigger);

  // Pointer triggers.
  Register(kMouseCorner, CornerTrigger::New);
  Register(kMouseEdgeWheel, EdgeWheelTrigger::New);
}

}  // namespace vantrel::trigger
