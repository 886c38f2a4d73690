#include "action/builtins.h"

#include "action/brightness.h"
#include "action/delay.h"
#include "action/desktop_switch.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/registry.h"
#include "action/volume.h"

namespace vantrel::action {

std::vector<Kind> BuiltinKinds() {
  // Each kind describes itself in its own file; this list is the settings window's order.
  return {
      BrightnessUpKind(), BrightnessDownKind(), DelayKind(),    SwitchDesktopKind(), LaunchKind(),
      NotificationKind(), OpenURLKind(),        VolumeUpKind(), VolumeDownKind(),    MuteKind(),
  };
}

void RegisterBuiltins() {
  for (Kind& kind : BuiltinKinds()) {
    Register(std::move(kind));
  }
}

}  // namespace vantrel::action
