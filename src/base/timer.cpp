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

  explicit Impl(TimerService::Clock clock) : now(std::move(clock)) {}

  TimerService::Clock now;
  std::mutex mu;
  std::condition_variable cv;
  std::multimap<std::chrono::steady_clock::time_point, Entry> queue;

  // Caller holds mu.
  void Schedule(const std::shared_ptr<Timer::State>& s, std::chrono::steady_clock::duration d) {
    s->generation++;
    s->pending = true;
    const auto when = now() + d;
    const bool first = queue.empty() || when < queue.begin()->first;
    queue.emplace(when, Entry{s->generation, s});
    if (first) {
      cv.notify_one();
    }
  }

  // Takes the earliest entry if it is due and still current; caller holds mu.
  bool TakeDue(std::function<void()>& fn, const char*& tag) {
    while (!queue.empty() && queue.begin()->first <= now()) {
      Entry e = std::move(queue.begin()->second);
      queue.erase(queue.begin());
      if (!e.state->pending || e.generation != e.state->generation) {
        continue;  // stopped or reset since this entry was queued
      }
      e.state->pending = false;
      fn = e.state->fn;
      tag = e.state->tag;
      return true;
    }
    return false;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      std::function<void()> fn;
      const char* tag = nullptr;
      if (TakeDue(fn, tag)) {
        lock.unlock();
        RunGuarded(tag, fn);
        lock.lock();
      } else if (queue.empty()) {
        cv.wait(lock);
      } else {
        cv.wait_until(lock, queue.begin()->first);
      }
    }
  }

  void RunDue() {
    std::unique_lock<std::mutex> lock(mu);
    std::function<void()> fn;
    const char* tag = nullptr;
    while (TakeDue(fn, tag)) {
      lock.unlock();
      RunGuarded(tag, fn);
      lock.lock();
    }
  }
};

TimerService::TimerService(Clock now, bool own_thread) : impl_(std::make_shared<Impl>(std::move(now))) {
  if (own_thread) {
    std::thread([impl = impl_] { impl->Loop(); }).detach();
  }
}

TimerService& TimerService::Shared() {
  // Never destroyed: timers may fire while static objects are torn down at exit.
  static TimerService* service = new TimerService([] { return std::chrono::steady_clock::now(); }, true);
  return *service;
}

std::shared_ptr<TimerService> TimerService::Manual(Clock now) {
  return std::shared_ptr<TimerService>(new TimerService(std::move(now), false));
}

void TimerService::RunDue() { impl_->RunDue(); }

std::size_t TimerService::Pending() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::size_t n = 0;
  for (const auto& [when, e] : impl_->queue) {
    n += e.state->pending && e.generation == e.state->generation ? 1 : 0;
  }
  return n;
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
