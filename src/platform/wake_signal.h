// A binary wake-up between one notifier and one waiter, for a notifier that must never block: Notify
// neither waits, nor allocates, nor takes a lock (a futex on Linux, an auto-reset event on Windows).
// Notifications do not pile up: several Notify calls before a wait wake it once. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#ifdef _WIN32
#include "base/win/unique_handle.h"
#endif

namespace vantrel::platform {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal() = default;
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void Notify() noexcept;
  // Waits until notified and consumes the notification.
  void Wait();
  // The same with a time limit; true when notified.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
#ifdef _WIN32
  base::win::UniqueKernelHandle event_;
#else
  std::atomic<std::uint32_t> state_{0};
#endif
};

}  // namespace vantrel::platform
