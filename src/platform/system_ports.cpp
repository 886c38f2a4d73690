/*
 * Calls one factory per adapter and returns a record that owns them; the caller decides how long
 * they live.
 */
#include "platform/system_ports.h"

namespace vantrel::platform {

SystemPorts NewSystemPorts() {
  return {
      .audio = NewSystemAudioDevice(),
      .keys = NewSystemKeys(),
      .brightness = NewSystemBrightness(),
      .desktops = NewSystemDesktopShell(),
      .foreground = NewSystemForegroundProbe(),
      .shell = NewSystemShellLauncher(),
  };
}

}  // namespace vantrel::platform
