#include "trigger/builtins.h"

#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::trigger {

std::vector<Kind> BuiltinKinds(const Services& services) {
  // Each kind describes itself in its own file; this list is the settings window's order.
  return {CornerKind(*services.displays, services.log), EdgeWheelKind(*services.displays), HotkeyKind()};
}

}  // namespace vantrel::trigger
