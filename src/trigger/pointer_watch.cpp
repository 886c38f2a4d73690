#include "trigger/pointer_watch.h"

#include <algorithm>
#include <utility>

#include "trigger/pointer_trigger.h"

namespace vantrel::trigger {

PointerWatch::PointerWatch(platform::DisplayChanges& displays, base::TimerService& timers)
    : displays_(displays), timers_(timers), screen_(displays) {}

PointerWatch::~PointerWatch() {
  // A trigger still added would be read by a task that is gone, with a copy that is gone.
  if (!readers_.empty() || task_.joinable()) {
    base::Fatal("pointer watch: destroyed with a trigger still added");
  }
}

void PointerWatch::Add(PointerTrigger& trigger, platform::MouseHook& hook, base::Context ctx, EmitFunc emit) {
  std::lock_guard<std::mutex> life(life_mu_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    readers_.push_back(Reader{&trigger, &hook, std::move(ctx), std::move(emit), false});
  }
  if (!task_.joinable()) {
    stop_.store(false, std::memory_order_seq_cst);
    base::OneShot ready;
    task_ = base::GuardedThread("trigger.pointer.loop", [this, &ready] { Loop(ready); });
    ready.Wait();
  }
}

void PointerWatch::Remove(const PointerTrigger& trigger) {
  std::lock_guard<std::mutex> life(life_mu_);
  bool last = false;
  {
    // Taken after the task's handling under way, which may be this trigger's.
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(readers_, [&](const Reader& r) { return r.trigger == &trigger; });
    last = readers_.empty();
  }
  if (last && task_.joinable()) {
    stop_.store(true, std::memory_order_seq_cst);
    wake_.Kick();
    task_.Join();
    task_ = base::GuardedThread();
  }
}

void PointerWatch::Loop(base::OneShot& ready) {
  // Add waits for `ready`, and may let it go as soon as it fired: it fires once, also when the start
  // fails.
  struct FireOnce {
    base::OneShot* shot;
    void Fire() {
      if (shot != nullptr) {
        std::exchange(shot, nullptr)->Fire();
      }
    }
    ~FireOnce() { Fire(); }
  } started{&ready};
  {
    std::lock_guard<std::mutex> lock(mu_);
    all_.emplace(displays_, false);
    primary_.emplace(displays_, true);
    published_ = false;
    PublishLocked();
  }
  started.Fire();
  for (;;) {
    // Sleeping is announced before the last look, so that an event queued after the look wakes the task
    // (ReaderWake).
    wake_.WillSleep();
    bool pending = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending = PendingLocked();
    }
    if (!pending) {
      wake_.Wait();
    }
    wake_.Awake();
    if (stop_.load(std::memory_order_seq_cst)) {
      break;
    }
    HandleQueued();
  }
  // The layouts' holds on the display listener go with the task.
  std::lock_guard<std::mutex> lock(mu_);
  all_.reset();
  primary_.reset();
}

bool PointerWatch::PendingLocked() const {
  return stop_.load(std::memory_order_seq_cst) ||
         std::any_of(readers_.begin(), readers_.end(),
                     [](const Reader& r) { return !r.hook->core()->Empty() || r.trigger->DuePending(); });
}

void PointerWatch::PublishLocked() {
  // The count before the reads: a change during them leaves the copy stale (ScreenCopy::Publish).
  const std::uint64_t count = displays_.Count();
  const std::vector<platform::MonitorRect>& all = all_->Current();
  const std::vector<platform::MonitorRect>& primary = primary_->Current();
  if (published_ && count == published_count_) {
    return;
  }
  screen_.Publish(all, primary, count, all_->heard());
  published_ = true;
  published_count_ = count;
}

void PointerWatch::HandleQueued() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Reader& r : readers_) {
    platform::MouseHookCore& queue = *r.hook->core();
    if (queue.Empty() && !r.trigger->DuePending()) {
      continue;
    }
    if (r.ended) {
      while (queue.TryNext()) {
      }
      r.trigger->DisarmDue();
      continue;
    }
    platform::MonitorLayout& layout = r.trigger->primary_only() ? *primary_ : *all_;
    r.ended = !base::RunGuarded(r.trigger->loop_tag(), [&] {
      // An event queued before a stop must not start a run after the runtime has stopped waiting for
      // runs.
      const auto emit = [&](const std::optional<Event>& out) {
        if (out && !r.ctx.Done()) {
          r.emit(*out);
        }
      };
      while (std::optional<platform::MouseEvent> ev = queue.TryNext()) {
        // Before each event: a display change heard since the last one reaches the hook thread before
        // the task sleeps again.
        PublishLocked();
        emit(r.trigger->Handle(*ev, layout));
      }
      // After the events that came before it: a move out of the zone cancels a look that is due.
      emit(r.trigger->TakeDue());
    });
  }
}

}  // namespace vantrel::trigger
