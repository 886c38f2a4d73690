// One shared timer thread for one-shot timers (debounces, hide delays, deadlines) instead of a thread per
// timer. Callbacks run on the timer thread, one at a time, inside the task guard: keep them short and
// hand real work to a task or the GUI thread. Any thread may start, stop or reset timers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vantrel::base {

class TimerService;

// Handle to one scheduled callback. Dropping the handle does not stop the timer.
class Timer {
 public:
  Timer() = default;
  // Prevents the callback from running; true when it had not run yet (Go's Stop).
  bool Stop();
  // Schedules the callback again `d` from now (whether or not it already ran); true when it was pending.
  bool Reset(std::chrono::steady_clock::duration d);
  bool valid() const { return state_ != nullptr; }

  struct State;

 private:
  friend class TimerService;
  explicit Timer(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class TimerService {
 public:
  // The process-wide service; its thread starts on first use and lives until the process ends.
  static TimerService& Shared();

  // Runs `fn` once after `d`; `tag` names the task in crash records.
  Timer After(std::chrono::steady_clock::duration d, std::function<void()> fn, const char* tag = "timer");

  // --- Driven time (tests) ---------------------------------------------------------------------------
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A service without a thread of its own that reads the time from `now`: nothing runs until the
  // caller calls RunDue, which runs the due callbacks on the caller's thread. Tests move their clock
  // and call RunDue instead of sleeping.
  static std::shared_ptr<TimerService> Manual(Clock now);
  // Runs every callback that is due by the clock, earliest first, including callbacks that become due
  // through timers started by the ones run here. Only for services made by Manual.
  void RunDue();
  // How many callbacks are scheduled and neither stopped nor run yet.
  std::size_t Pending() const;

  struct Impl;

 private:
  explicit TimerService(Clock now, bool own_thread);
  std::shared_ptr<Impl> impl_;
};

}  // namespace vantrel::base
