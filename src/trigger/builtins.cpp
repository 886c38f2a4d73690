#include "trigger/builtins.h"

#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"
#include "trigger/pointer_watch.h"

namespace vantrel::trigger {

std::vector<Kind> BuiltinKinds(const Services& services) {
  // One reading task for the pointer triggers of both kinds: it lives as long as the list and the last
  // trigger made from it.
  auto pointers = std::make_shared<PointerWatch>(*services.displays);
  // Each kind describes itself in its own file; this list is the settings window's order.
  return {CornerKind(pointers, services.log), EdgeWheelKind(pointers), HotkeyKind()};
}

}  // namespace vantrel::trigger
