#include "trigger/builtins.h"

#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"
#include "trigger/registry.h"

namespace vantrel::trigger {

std::vector<Kind> BuiltinKinds() {
  // Each kind describes itself in its own file; this list is the settings window's order.
  return {CornerKind(), EdgeWheelKind(), HotkeyKind()};
}

void RegisterBuiltins() {
  for (Kind& kind : BuiltinKinds()) {
    Register(std::move(kind));
  }
}

}  // namespace vantrel::trigger
