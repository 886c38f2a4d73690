#include "action/builtins.h"

#include <memory>

#include "action/brightness.h"
#include "action/delay.h"
#include "action/desktop_switch.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/registry.h"
#include "action/volume.h"

namespace vantrel::action {

void RegisterBuiltins() {
  // The order of these calls is the order of IDs() and so of the settings window's action list.
  Register("brightness_up", [] { return std::make_shared<BrightnessAction>(+1); });
  Register("brightness_down", [] { return std::make_shared<BrightnessAction>(-1); });
  Register("delay", NewDelayAction);
  Register("switch_virtual_desktop", [] { return SharedSwitchDesktopAction(); });
  Register("launch_application", NewLaunchAction);
  Register("show_notification", NewNotificationAction);
  Register("open_url", NewOpenURLAction);
  Register("volume_up", [] { return NewVolumeStepAction(+1); });
  Register("volume_down", [] { return NewVolumeStepAction(-1); });
  Register("toggle_mute", [] { return NewMuteAction(); });
}

}  // namespace vantrel::action
