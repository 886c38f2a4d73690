// The brightness queue: brightness actions add their change here and return at once; one worker task
// applies the sum of everything queued, shows the result in the capsule and schedules the toast. A burst
// of wheel notches therefore costs one slow DDC/CI change per worker pass instead of one per notch.
//
// Queue may be called from any thread, the GUI and hook threads included: it only takes the queue's
// lock, never waits for a monitor, and starts the worker when none runs. At most one worker exists; it
// calls the brightness change outside the lock, so changes queued while it runs are summed (their
// notify flags ORed) and applied together in its next pass. The worker's body runs under the task
// guard (tag "action.brightness.queue"); after an escaped failure the next Queue starts a new worker,
// which finds the changes still pending. Whoever queued a change with a LateResult hears, once, how the
// change it was part of went (the callbacks run on the worker, before it counts as idle).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "action/late_result.h"
#include "base/log.h"
#include "platform/brightness.h"

namespace vantrel::action {

inline constexpr char kBrightnessQueueTag[] = "action.brightness.queue";
// At most one "brightness adjust failed" record per this interval; failures in between are dropped.
inline constexpr std::chrono::seconds kBrightnessErrorLogInterval{5};

// A point on the screen in physical pixels: where the pointer was when a change for the monitor under
// it was asked for.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// What the worker calls; every member must be set, except the two "at" ones, which only changes for the
// monitor under a point call (the program's composition root gives the brightness controller, the
// capsule, the toasts and the steady clock).
struct BrightnessQueueDeps {
  std::function<platform::BrightnessResult(int delta)> adjust;
  std::function<void(int percent, bool software)> show;
  std::function<platform::BrightnessResult(int delta, ScreenPoint at)> adjust_at;
  std::function<void(int percent, ScreenPoint at)> show_at;
  std::function<void(const std::string& title, const std::string& text, bool allowed)> toast;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::shared_ptr<base::Logger> log;
};

class BrightnessQueue {
 public:
  explicit BrightnessQueue(BrightnessQueueDeps deps);
  // Waits for the worker to end (it uses the queue).
  ~BrightnessQueue();
  BrightnessQueue(const BrightnessQueue&) = delete;
  BrightnessQueue& operator=(const BrightnessQueue&) = delete;

  // Adds `delta` percentage points (0 does nothing); `notify` is whether this change may raise a toast;
  // `done`, when given, is called with the outcome of the change this one is applied with.
  void Queue(int delta, bool notify, LateResult done = nullptr);
  // The same for the monitor under `at` alone. Changes at the same point are summed; changes at
  // different points, and those for every monitor, are applied one after the other in one pass.
  void QueueAt(ScreenPoint at, int delta, bool notify, LateResult done = nullptr);

  // Blocks until no worker runs.
  void WaitIdle();

 private:
  // The changes for one target, summed: every monitor (no point) or the monitor under a point.
  struct Pending {
    std::optional<ScreenPoint> at;
    std::int64_t delta = 0;
    bool notify = false;
    std::vector<LateResult> done;
  };

  void Add(std::optional<ScreenPoint> at, int delta, bool notify, LateResult done);
  void StartWorker();
  void Drain();
  // Applies one target's sum, shows it and tells whoever queued a part of it.
  void Apply(Pending p);

  BrightnessQueueDeps deps_;
  std::mutex mu_;  // guards the fields below; never held while the change, the capsule or a toast runs
  std::condition_variable idle_;
  std::vector<Pending> pending_;  // one entry per target, in the order the targets were first queued
  bool running_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_error_record_;
};

}  // namespace vantrel::action
