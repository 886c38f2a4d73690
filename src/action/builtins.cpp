#include "action/builtins.h"

#include "action/desktop_switch.h"
#include "action/registry.h"
#include "action/volume.h"

namespace vantrel::action {

void RegisterBuiltins() {
  // The order of these calls is the order of IDs() and so of the settings window's list. Each kind adds
  // its line here as it lands, in its place:
  //   brightness_up, brightness_down, delay, switch_virtual_desktop, launch_application,
  //   show_notification, open_url, volume_up, volume_down, toggle_mute
  Register("switch_virtual_desktop", [] { return SharedSwitchDesktopAction(); });
  Register("volume_up", [] { return NewVolumeStepAction(+1); });
  Register("volume_down", [] { return NewVolumeStepAction(-1); });
  Register("toggle_mute", [] { return NewMuteAction(); });
}

}  // namespace vantrel::action
