#include "action/builtins.h"

#include "action/brightness.h"
#include "action/registry.h"

namespace vantrel::action {

void RegisterBuiltins() {
  // The order of these calls is the order of IDs() and so of the settings window's list. Each kind adds
  // its line here as it lands, in its place:
  //   brightness_up, brightness_down, delay, switch_virtual_desktop, launch_application,
  //   show_notification, open_url, volume_up, volume_down, toggle_mute
  Register("brightness_up", [] { return std::make_shared<BrightnessAction>(+1); });
  Register("brightness_down", [] { return std::make_shared<BrightnessAction>(-1); });
}

}  // namespace vantrel::action
