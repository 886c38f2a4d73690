// The native build's wake-up: one atomic word and the Linux futex on it.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/wake_signal.h"

namespace vantrel::platform {
namespace {

// The kernel puts the thread to sleep only if the word still equals `expected`, so a Notify that
// lands just before the call is not lost. The result is dropped because callers reload the word
// after each return, whatever ended the wait. A null timeout waits without limit.
void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, const timespec* timeout) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr,
          0);
}

void FutexWake(std::atomic<std::uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

WakeSignal::WakeSignal() = default;

// The word: 0 idle, 1 notified, 2 the waiter sleeps (so the notifier has to wake it).
void WakeSignal::Notify() noexcept {
  // Only an old value of 2 costs a system call. Notifying twice before a wait leaves the word at
  // 1, so both count as one wake-up.
  if (state_.exchange(1, std::memory_order_acq_rel) == 2) {
    FutexWake(&state_);
  }
}

void WakeSignal::Wait() {
  for (;;) {
    std::uint32_t s = state_.load(std::memory_order_acquire);
    if (s == 1 && state_.compare_exchange_strong(s, 0, std::memory_order_acq_rel)) {
      return;
    }
    // Announces the sleep before sleeping; a failed exchange means the word has changed and must
    // be read again.
    if (s == 0 && !state_.compare_exchange_strong(s, 2, std::memory_order_acq_rel)) {
      continue;
    }
    FutexWait(&state_, 2, nullptr);
  }
}

bool WakeSignal::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::uint32_t s = state_.load(std::memory_order_acquire);
    if (s == 1 && state_.compare_exchange_strong(s, 0, std::memory_order_acq_rel)) {
      return true;
    }
    if (s == 0 && !state_.compare_exchange_strong(s, 2, std::memory_order_acq_rel)) {
      continue;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      std::uint32_t sleeping = 2;
      // Takes the sleep mark back, so that a later Notify makes no needless wake call.
      if (state_.compare_exchange_strong(sleeping, 0, std::memory_order_acq_rel)) {
        return false;
      }
      continue;  // notified in the meantime: the next round consumes it
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // 1500 ms left gives 1 s and 500000000 ns; the kernel refuses a nanosecond part of a full
    // second or more.
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    FutexWait(&state_, 2, &ts);
  }
}

}  // namespace vantrel::platform
