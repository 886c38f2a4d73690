#include "action/builtins.h"

#include "action/delay.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/registry.h"

namespace vantrel::action {

void RegisterBuiltins() {
  // The order of these calls is the order of IDs() and so of the settings window's list. Each kind adds
  // its line here as it lands, in its place:
  //   brightness_up, brightness_down, delay, switch_virtual_desktop, launch_application,
  //   show_notification, open_url, volume_up, volume_down, toggle_mute
  Register("delay", NewDelayAction);
  Register("launch_application", NewLaunchAction);
  Register("show_notification", NewNotificationAction);
  Register("open_url", NewOpenURLAction);
}

}  // namespace vantrel::action
