// The Windows wake-up: an auto-reset event. SetEvent is one system call that never waits.
#include <windows.h>

#include "platform/wake_signal.h"

namespace vantrel::platform {

WakeSignal::WakeSignal() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void WakeSignal::Notify() noexcept { SetEvent(event_.Get()); }

void WakeSignal::Wait() { WaitForSingleObject(event_.Get(), INFINITE); }

bool WakeSignal::WaitFor(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count() < 0 ? 0 : timeout.count();
  return WaitForSingleObject(event_.Get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

}  // namespace vantrel::platform
