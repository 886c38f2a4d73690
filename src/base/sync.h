// Small synchronisation helpers: a one-shot signal and a bounded queue that never blocks its producer.
// Both are safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/context.h"

namespace vantrel::base {

// Fires once; waiters wake, later waits return at once.
class OneShot {
 public:
  // Notifies under the lock: a waiter may destroy the signal as soon as Wait returns.
  void Fire() {
    std::lock_guard<std::mutex> lock(mu_);
    fired_ = true;
    cv_.notify_all();
  }
  bool Fired() const {
    std::lock_guard<std::mutex> lock(mu_);
    return fired_;
  }
  void Wait() const {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return fired_; });
  }
  template <typename Rep, typename Period>
  bool WaitFor(std::chrono::duration<Rep, Period> d) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, d, [&] { return fired_; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool fired_ = false;
};

// A FIFO of at most `capacity` items. TryPush drops the item when the queue is full (a hook thread must
// never wait); Pop waits for an item, for Close, or for the context to end.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  bool TryPush(T item) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_ || items_.size() >= capacity_) {
        return false;
      }
      items_.push_back(std::move(item));
    }
    cv_.notify_one();
    return true;
  }

  std::optional<T> TryPop() {
    std::lock_guard<std::mutex> lock(mu_);
    return PopLocked();
  }

  // Waits for an item; nullopt when the queue is closed and empty or `ctx` is done.
  std::optional<T> Pop(const Context& ctx) {
    const std::uint64_t id = ctx.OnDone([this] {
      { std::lock_guard<std::mutex> lock(mu_); }
      cv_.notify_all();
    });
    std::optional<T> out;
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++waiting_;
      cv_.wait(lock, [&] { return !items_.empty() || closed_ || ctx.Done(); });
      --waiting_;
      out = PopLocked();
    }
    ctx.RemoveOnDone(id);
    return out;
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.size();
  }

  // How many callers of Pop are waiting now (or have just been woken and not yet taken their item).
  std::size_t waiting() const {
    std::lock_guard<std::mutex> lock(mu_);
    return waiting_;
  }

 private:
  std::optional<T> PopLocked() {
    if (items_.empty()) {
      return std::nullopt;
    }
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  std::size_t waiting_ = 0;
  bool closed_ = false;
};

}  // namespace vantrel::base
