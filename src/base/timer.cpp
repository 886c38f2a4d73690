#include "base/timer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/task.h"

namespace vantrel::base {

struct Timer::State {
  std::function<void()> fn;
  const char* tag = "timer";
  std::uint64_t generation = 0;
  bool pending = false;
  std::weak_ptr<TimerService::Impl> service;
};

struct TimerService::Impl {
  struct Entry {
    std::uint64_t generation;
    std::shared_ptr<Timer::State> state;
  };

  std::mutex mu;
  std::condition_variable cv;
  std::multimap<std::chrono::steady_clock::time_point, Entry> queue;

  // Caller holds mu.
  void Schedule(const std::shared_ptr<Timer::State>& s, std::chrono::steady_clock::duration d) {
    s->generation++;
    s->pending = true;
    const auto when = std::chrono::steady_clock::now() + d;
    const bool first = queue.empty() || when < queue.begin()->first;
    queue.emplace(when, Entry{s->generation, s});
    if (first) {
      cv.notify_one();
    }
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      if (queue.empty()) {
        cv.wait(lock);
        continue;
      }
      const auto when = queue.begin()->first;
      if (std::chrono::steady_clock::now() < when) {
        cv.wait_until(lock, when);
        continue;
      }
      Entry e = std::move(queue.begin()->second);
      queue.erase(queue.begin());
      if (!e.state->pending || e.generation != e.state->generation) {
        continue;  // stopped or reset since this entry was queued
      }
      e.state->pending = false;
      std::function<void()> fn = e.state->fn;
      const char* tag = e.state->tag;
      lock.unlock();
      RunGuarded(tag, fn);
      lock.lock();
    }
  }
};

TimerService::TimerService() : impl_(std::make_shared<Impl>()) {
  std::thread([impl = impl_] { impl->Loop(); }).detach();
}

TimerService& TimerService::Shared() {
  // Never destroyed: timers may fire while static objects are torn down at exit.
  static TimerService* service = new TimerService();
  return *service;
}

Timer TimerService::After(std::chrono::steady_clock::duration d, std::function<void()> fn, const char* tag) {
  auto s = std::make_shared<Timer::State>();
  s->fn = std::move(fn);
  s->tag = tag;
  s->service = impl_;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Schedule(s, d);
  return Timer(s);
}

bool Timer::Stop() {
  if (!state_) {
    return false;
  }
  auto svc = state_->service.lock();
  if (!svc) {
    return false;
  }
  std::lock_guard<std::mutex> lock(svc->mu);
  const bool was = state_->pending;
  state_->pending = false;
  return was;
}

bool Timer::Reset(std::chrono::steady_clock::duration d) {
  if (!state_) {
    return false;
  }
  auto svc = state_->service.lock();
  if (!svc) {
    return false;
  }
  std::lock_guard<std::mutex> lock(svc->mu);
  const bool was = state_->pending;
  svc->Schedule(state_, d);
  return was;
}

}  // namespace vantrel::base
