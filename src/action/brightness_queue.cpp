/*
 * Merges brightness changes per target and applies them on a background worker. Both public
 * entries lead to Add, and the caller that turns running_ on starts the worker. Drain takes the
 * whole list, applies it unlocked and repeats until the list is empty, clearing running_ under the
 * same lock as that last look. A change added at any moment is therefore either seen by the
 * running worker or starts a new one.
 */
#include "action/brightness_queue.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "base/task.h"
#include "base/text.h"

namespace vantrel::action {

BrightnessQueue::BrightnessQueue(BrightnessQueueDeps deps) : deps_(std::move(deps)) {}

BrightnessQueue::~BrightnessQueue() { WaitIdle(); }

void BrightnessQueue::Queue(int delta, bool notify, LateResult done) {
  Add(std::nullopt, delta, notify, std::move(done));
}

void BrightnessQueue::QueueAt(ScreenPoint at, int delta, bool notify, LateResult done) {
  Add(at, delta, notify, std::move(done));
}

void BrightnessQueue::Add(std::optional<ScreenPoint> at, int delta, bool notify, LateResult done) {
  if (delta == 0) {
    // Answered at once on the caller's own thread, without the lock or a worker.
    if (done) {
      done({});
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // An absent point equals only another absent point, so changes for every monitor share one
    // entry.
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.at == at; });
    if (it == pending_.end()) {
      it = pending_.insert(pending_.end(), Pending{at, 0, false, {}});
    }
    it->delta += delta;
    it->notify = it->notify || notify;
    if (done) {
      it->done.push_back(std::move(done));
    }
    if (running_) {
      return;
    }
    // Set before the lock is released, so two callers cannot both start a worker.
    running_ = true;
  }
  StartWorker();
}

void BrightnessQueue::WaitIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [&] { return !running_; });
}

void BrightnessQueue::StartWorker() {
  const auto stop_running = [this] {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = false;
    // Notified with the lock held: a destructor waiting in WaitIdle cannot return and destroy
    // idle_ during this call.
    idle_.notify_all();
  };
  try {
    base::Go(kBrightnessQueueTag, [this, stop_running] {
      // The guard records the failure; the changes still pending wait for the next Queue to start a
      // new worker.
      if (!base::RunGuarded(kBrightnessQueueTag, [this] { Drain(); })) {
        // Needed only after a failure, as Drain clears running_ itself when it returns normally.
        stop_running();
      }
    });
  } catch (const std::exception&) {
    stop_running();  // no thread could be made: the next Queue tries again
  }
}

void BrightnessQueue::Drain() {
  for (;;) {
    std::vector<Pending> pass;
    {
      std::lock_guard<std::mutex> lock(mu_);
      pass.swap(pending_);
      if (pass.empty()) {
        running_ = false;
        idle_.notify_all();
        return;
      }
    }
    for (Pending& p : pass) {
      Apply(std::move(p));
    }
  }
}

void BrightnessQueue::Apply(Pending p) {
  // Everyone who queued a part of this change hears how it went, once; also when the change throws.
  struct Tell {
    std::vector<LateResult> done;
    void operator()(const base::Status& outcome) {
      // The list is emptied before the calls, so the destructor's later call finds nobody left to
      // tell.
      for (const LateResult& d : std::exchange(done, {})) {
        d(outcome);
      }
    }
    ~Tell() { (*this)(base::Error("brightness change ended unexpectedly")); }
  } tell{std::move(p.done)};
  // The sum is kept in 64 bits and cut to int only here; +5, +5 and -10 give 0 and end below.
  const int delta = static_cast<int>(
      std::clamp<std::int64_t>(p.delta, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  if (delta == 0) {
    tell({});  // changes that cancelled each other out: nothing to do, nothing failed
    return;
  }

  const platform::BrightnessResult r = p.at ? deps_.adjust_at(delta, *p.at) : deps_.adjust(delta);
  if (r.error) {
    const auto now = deps_.now();
    bool record = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Measured from the last record, not the last failure: failures at 0, 3 and 6 seconds are
      // recorded at 0 and 6.
      if (!last_error_record_ || now - *last_error_record_ >= kBrightnessErrorLogInterval) {
        last_error_record_ = now;
        record = true;
      }
    }
    if (record) {
      deps_.log->Warn("brightness adjust failed", {{"delta", delta}, {"err", *r.error}});
    }
    tell(*r.error);
    return;  // a failed change shows nothing
  }

  std::string text = base::Format("亮度: %d%%", {r.percent});
  if (r.gamma) {
    text += "（软件调光）";
    deps_.log->Debug("brightness adjusted (gamma)", {{"delta", delta}, {"percent", r.percent}});
  } else if (p.at) {
    deps_.log->Debug(
        "brightness adjusted under the pointer",
        {{"delta", delta}, {"percent", r.percent}, {"pos", base::Format("(%d,%d)", {p.at->x, p.at->y})}});
  } else {
    deps_.log->Debug("brightness adjusted",
                     {{"delta", delta}, {"percent", r.percent}, {"monitors", r.applied}});
  }
  if (p.at) {
    deps_.show_at(r.percent, *p.at);
  } else {
    deps_.show(r.percent, r.gamma);
  }
  deps_.toast("屏幕亮度", text, p.notify);
  // Comes last, so a throw from the capsule or toast reaches the callers as the destructor's
  // error.
  tell({});
}

}  // namespace vantrel::action
