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
  if (delta == 0) {
    if (done) {
      done({});
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    pending_delta_ += delta;
    pending_notify_ = pending_notify_ || notify;
    if (done) {
      pending_done_.push_back(std::move(done));
    }
    if (running_) {
      return;
    }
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
    idle_.notify_all();
  };
  try {
    base::Go(kBrightnessQueueTag, [this, stop_running] {
      // The guard records the failure; the changes still pending wait for the next Queue to start a
      // new worker.
      if (!base::RunGuarded(kBrightnessQueueTag, [this] { Drain(); })) {
        stop_running();
      }
    });
  } catch (const std::exception&) {
    stop_running();  // no thread could be made: the next Queue tries again
  }
}

void BrightnessQueue::Drain() {
  for (;;) {
    int delta;
    bool notify;
    // Everyone who queued a part of this pass hears how it went, once; also when the change throws.
    struct Tell {
      std::vector<LateResult> done;
      void operator()(const base::Status& outcome) {
        for (const LateResult& d : std::exchange(done, {})) {
          d(outcome);
        }
      }
      ~Tell() { (*this)(base::Error("brightness change ended unexpectedly")); }
    } tell;
    {
      std::lock_guard<std::mutex> lock(mu_);
      delta = static_cast<int>(std::clamp<std::int64_t>(pending_delta_, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()));
      notify = pending_notify_;
      tell.done.swap(pending_done_);
      pending_delta_ = 0;
      pending_notify_ = false;
      if (delta == 0 && tell.done.empty()) {
        running_ = false;
        idle_.notify_all();
        return;
      }
    }
    if (delta == 0) {
      tell({});  // changes that cancelled each other out: nothing to do, nothing failed
      continue;
    }

    const platform::BrightnessResult r = deps_.adjust(delta);
    if (r.error) {
      const auto now = deps_.now();
      bool record = false;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (!last_error_record_ || now - *last_error_record_ >= kBrightnessErrorLogInterval) {
          last_error_record_ = now;
          record = true;
        }
      }
      if (record) {
        deps_.log->Warn("brightness adjust failed", {{"delta", delta}, {"err", *r.error}});
      }
      tell(*r.error);
      continue;  // a failed change shows nothing
    }

    std::string text = base::Format("亮度: %d%%", {r.percent});
    if (r.gamma) {
      text += "（软件调光）";
      deps_.log->Debug("brightness adjusted (gamma)", {{"delta", delta}, {"percent", r.percent}});
    } else {
      deps_.log->Debug("brightness adjusted",
                       {{"delta", delta}, {"percent", r.percent}, {"monitors", r.applied}});
    }
    deps_.show(r.percent, r.gamma);
    deps_.toast("屏幕亮度", text, notify);
    tell({});
  }
}

}  // namespace vantrel::action
