// Ticks by hand for the tests of periodic tasks (the configuration watcher): the task's
// wait for its next tick calls Wait, the test calls Tick. Tick returns once the task has finished what
// the tick started (it waits again, or has ended), so "nothing happened" needs no sleeping. One task
// and one test thread; the object must outlive the task (wait for WaitEnded).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel::base {

class ManualTicks {
 public:
  // On the task's thread: true at the next tick, false once `stopped_for(d)` (which waits up to d and
  // tells whether the task is to end) says so.
  template <typename StoppedFor>
  bool Wait(StoppedFor&& stopped_for) {
    std::unique_lock<std::mutex> lock(mu_);
    waiting_ = true;
    cv_.notify_all();
    while (pending_ == 0) {
      lock.unlock();
      const bool stop = stopped_for(std::chrono::milliseconds(1));
      lock.lock();
      if (stop) {
        waiting_ = false;
        ended_ = true;
        cv_.notify_all();
        return false;
      }
    }
    --pending_;
    ++served_;
    waiting_ = false;
    return true;
  }

  // One tick; returns when the task waits again or has ended.
  void Tick() {
    std::unique_lock<std::mutex> lock(mu_);
    const int target = served_ + 1;
    ++pending_;
    cv_.wait(lock, [&] { return (served_ >= target && waiting_) || ended_; });
  }
  // Until the task waits for a tick (what it does before its first wait is done).
  bool WaitReady() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_; });
  }
  // Until the task has stopped waiting for good.
  bool WaitEnded() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return ended_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int pending_ = 0;
  int served_ = 0;
  bool waiting_ = false;
  bool ended_ = false;
};

}  // namespace vantrel::base
