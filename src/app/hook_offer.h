// Hand-overs from a mouse-hook filter to the one task that does the filter's slow work: the filter
// offers, the task takes. Offering never waits, allocates or locks (atomics and, at most, one
// non-blocking wake-up), so it is safe inside the hook callback; a full hand-over drops the offer.
// Every hand-over of a task wakes the task's one platform::ReaderWake, shared with the hook itself, so
// one thread serves them all: it announces its sleep (WillSleep), looks at every hand-over once more,
// and waits only when all are empty.
//
// Threads: one offering thread (the hook thread) and one taking task per object.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/mouse_hook.h"

namespace vantrel::app {

// A queue of one signal: offers while a signal is pending are folded into it, so the taker learns "at
// least one offer since your last take" and reads the newest state itself. Idle tells whether nothing
// is pending and the taker is not working on a signal (tests wait for that instead of for a time).
class OfferSignal {
 public:
  explicit OfferSignal(platform::ReaderWake& wake) : wake_(wake) {}

  void Offer() noexcept {
    // Only the first offer after a take needs to wake the taker.
    if (!pending_.exchange(true, std::memory_order_seq_cst)) {
      wake_.Notify();
    }
  }

  // Runs `work` when a signal is pending, taking it together with every offer folded into it; true when
  // it ran. `work` must not throw.
  template <typename Work>
  bool TakeAndRun(Work&& work) {
    // Working is set before the signal is taken and cleared only after its work, so there is no moment
    // at which a signal has left pending_ while working_ is clear.
    working_.store(true, std::memory_order_seq_cst);
    const bool got = pending_.exchange(false, std::memory_order_seq_cst);
    if (got) {
      work();
    }
    working_.store(false, std::memory_order_seq_cst);
    return got;
  }

  bool Pending() const { return pending_.load(std::memory_order_seq_cst); }

  // True when no signal is pending and the taker has finished the work of the last one. Pending is
  // read first: a signal already taken by then was marked as worked on before it was taken and stays
  // so until its work is done, so the second read sees it. (Read the other way round, a take between
  // the two reads would pass for idle.) Any thread.
  bool Idle() const {
    return !pending_.load(std::memory_order_seq_cst) && !working_.load(std::memory_order_seq_cst);
  }

 private:
  platform::ReaderWake& wake_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> working_{false};  // the taker works on the signal it took last
};

// A first-in first-out ring of at most N values; an offer to a full ring is dropped.
template <typename T, std::size_t N>
class OfferRing {
 public:
  explicit OfferRing(platform::ReaderWake& wake) : wake_(wake) {}

  // True when the value was queued.
  bool Offer(const T& value) noexcept {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= N) {
      return false;
    }
    slots_[tail % N] = value;
    // Sequentially consistent with the taker's "sleeping, then look again".
    tail_.store(tail + 1, std::memory_order_seq_cst);
    wake_.Notify();
    return true;
  }

  // The oldest value, or nullopt when the ring is empty.
  std::optional<T> TryTake() {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) {
      return std::nullopt;
    }
    std::optional<T> out = slots_[head % N];
    head_.store(head + 1, std::memory_order_release);
    return out;
  }

  bool Empty() const {
    return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_seq_cst);
  }

 private:
  platform::ReaderWake& wake_;
  // head_ and tail_ count values ever taken and ever queued; slot i % N holds value i.
  std::array<T, N> slots_{};
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
};

}  // namespace vantrel::app
