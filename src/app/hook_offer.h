// Hand-overs from a mouse-hook filter to a task: the filter offers, the task takes. Offering never
// waits, allocates or locks (atomics and, at most, one non-blocking wake-up), so it is safe inside the
// hook callback; a full hand-over drops the offer. Taking waits until something was offered or the
// task's context is done.
//
// Threads: one offering thread (the hook thread) and one taking task per object. The taking task's
// context must be done before the object is destroyed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/context.h"
#include "platform/wake_signal.h"

namespace vantrel::app {

// A queue of one signal: offers while a signal is pending are folded into it, so the taker learns "at
// least one offer since your last take" and reads the newest state itself. The taker works on a signal
// from the Take that returned it until its next Take; Idle tells whether nothing is pending and the
// taker is not working (tests wait for that instead of for a time).
class OfferSignal {
 public:
  void Offer() noexcept {
    // Only the first offer after a take needs to wake the taker.
    if (!pending_.exchange(true, std::memory_order_seq_cst)) {
      wake_.Notify();
    }
  }

  // Waits for a signal and takes it together with every offer folded into it. False once `ctx` is done.
  bool Take(const base::Context& ctx) {
    const std::uint64_t id = ctx.OnDone([this] { wake_.Notify(); });
    bool got = false;
    while (!ctx.Done()) {
      // Working is set before the signal is taken and cleared only after a look found none, so there is
      // no moment at which a signal has left pending_ while working_ is clear.
      working_.store(true, std::memory_order_seq_cst);
      if (pending_.exchange(false, std::memory_order_seq_cst)) {
        got = true;
        break;
      }
      working_.store(false, std::memory_order_seq_cst);
      wake_.Wait();
    }
    if (!got) {
      working_.store(false, std::memory_order_seq_cst);
    }
    ctx.RemoveOnDone(id);
    return got;
  }

  // True when no signal is pending and the taker has finished the work of the last one (it is waiting
  // in Take, or has not taken any). Pending is read first: a signal already taken by then was marked as
  // worked on before it was taken and stays so until its work is done, so the second read sees it.
  // (Read the other way round, a take between the two reads would pass for idle.) Any thread.
  bool Idle() const {
    return !pending_.load(std::memory_order_seq_cst) && !working_.load(std::memory_order_seq_cst);
  }

 private:
  std::atomic<bool> pending_{false};
  std::atomic<bool> working_{false};  // the taker works on the signal it took last
  platform::WakeSignal wake_;
};

// A first-in first-out ring of at most N values; an offer to a full ring is dropped.
template <typename T, std::size_t N>
class OfferRing {
 public:
  // True when the value was queued.
  bool Offer(const T& value) noexcept {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= N) {
      return false;
    }
    slots_[tail % N] = value;
    tail_.store(tail + 1, std::memory_order_release);
    wake_.Notify();
    return true;
  }

  // The oldest value, waiting for one; nullopt once `ctx` is done.
  std::optional<T> Take(const base::Context& ctx) {
    const std::uint64_t id = ctx.OnDone([this] { wake_.Notify(); });
    std::optional<T> out;
    while (!ctx.Done()) {
      const std::uint64_t head = head_.load(std::memory_order_relaxed);
      if (head != tail_.load(std::memory_order_acquire)) {
        out = slots_[head % N];
        head_.store(head + 1, std::memory_order_release);
        break;
      }
      wake_.Wait();
    }
    ctx.RemoveOnDone(id);
    return out;
  }

 private:
  // head_ and tail_ count values ever taken and ever queued; slot i % N holds value i.
  std::array<T, N> slots_{};
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
  platform::WakeSignal wake_;
};

}  // namespace vantrel::app
