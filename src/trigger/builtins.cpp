#include "trigger/builtins.h"

#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::trigger {

std::vector<Kind> BuiltinKinds(const std::shared_ptr<base::Logger>& log) {
  // Each kind describes itself in its own file; this list is the settings window's order.
  return {CornerKind(log), EdgeWheelKind(), HotkeyKind()};
}

}  // namespace vantrel::trigger
