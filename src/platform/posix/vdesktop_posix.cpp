// The native build has no shell: its desktop manager class is not registered (as under Wine), and the
// shell is taken to be in front.
#include "platform/fake_vdesktop.h"

namespace vantrel::platform {

std::unique_ptr<DesktopShell> NewSystemDesktopShell() {
  auto shell = std::make_unique<FakeDesktopShell>();
  shell->Edit([](FakeDesktopShell::State& st) { st.create_hr = kClassNotRegistered; });
  return shell;
}

std::unique_ptr<ForegroundProbe> NewSystemForegroundProbe() {
  return std::make_unique<FakeForegroundProbe>();
}

}  // namespace vantrel::platform
