#include "action/builtins.h"

#include "action/brightness.h"
#include "action/delay.h"
#include "action/desktop_switch.h"
#include "action/launch.h"
#include "action/media_key.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/send_keys.h"
#include "action/volume.h"

namespace vantrel::action {

std::vector<Kind> BuiltinKinds(const Services& s) {
  // Each kind describes itself in its own file; this list is the settings window's order.
  return {
      BrightnessUpKind(*s.brightness),
      BrightnessDownKind(*s.brightness),
      DelayKind(),
      SwitchDesktopKind(s.switch_desktop),
      LaunchKind(s.shell),
      NotificationKind(s.log, s.toasts),
      OpenURLKind(),
      VolumeUpKind(s.volume),
      VolumeDownKind(s.volume),
      MuteKind(s.volume),
      SendKeysKind(s.keys),
      MediaKeyKind(s.keys),
  };
}

}  // namespace vantrel::action
