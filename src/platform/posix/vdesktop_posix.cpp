// The native build has no shell: its desktop manager class is not registered (as under Wine), and the
// shell is taken to be in front.
#include "platform/fake_vdesktop.h"

namespace vantrel::platform {

DesktopShell& SystemDesktopShell() {
  static FakeDesktopShell* const shell = [] {
    auto* s = new FakeDesktopShell();
    s->Edit([](FakeDesktopShell::State& st) { st.create_hr = kClassNotRegistered; });
    return s;
  }();
  return *shell;
}

ForegroundProbe& SystemForegroundProbe() {
  static FakeForegroundProbe* const probe = new FakeForegroundProbe();
  return *probe;
}

}  // namespace vantrel::platform
