// One reading task for every running pointer trigger made from the same kinds (trigger/builtins.h makes
// one for the corner and edge-wheel kinds of a list). Each running trigger keeps a hook of its own (its
// queue, served by the program's one system hook, platform/mouse_hook_hub.h); the hook thread queues
// only the events that can matter to the trigger (PointerTrigger::Matters, decided over the screen copy)
// and wakes this task, which hands every trigger its events in order (PointerTrigger::Handle) and
// emits what comes out while the trigger's context lives; a trigger's timer wakes it too, for the later
// look the trigger asked for (PointerTrigger::TakeDue). The task also keeps the monitor layouts
// (every monitor, and the primary screen only), which read the monitors again after a display change,
// and publishes them to the hook thread (ScreenCopy).
//
// The task runs while at least one trigger is added: the first Add starts it, the last Remove ends it
// and waits for it. An exception out of one trigger's Handle or emit function is recorded with the
// trigger's tag (base::RunGuarded) and ends the reading for that trigger only, as the end of a task of
// its own would; the other triggers go on.
//
// Shared (std::shared_ptr) by the kinds that made the triggers and by every trigger, so it outlives
// them all. Add and Remove from any thread, never from an emit function; the reading task alone calls
// Handle and the emit functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/context.h"
#include "base/sync.h"
#include "base/task.h"
#include "base/timer.h"
#include "platform/display_changes.h"
#include "platform/mouse_hook.h"
#include "platform/screen.h"
#include "trigger/screen_copy.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

class PointerTrigger;

class PointerWatch {
 public:
  // `displays` and `timers` (the triggers' later looks, PointerTrigger::ArmDue) outlive the watch.
  explicit PointerWatch(platform::DisplayChanges& displays,
                        base::TimerService& timers = base::TimerService::Shared());
  // Every trigger must have been removed.
  ~PointerWatch();
  PointerWatch(const PointerWatch&) = delete;
  PointerWatch& operator=(const PointerWatch&) = delete;

  // What the triggers' hooks use on the hook thread: the monitors to decide with, and the wake-up of
  // this task.
  const ScreenCopy& screen() const { return screen_; }
  platform::ReaderWake& wake() { return wake_; }
  base::TimerService& timers() { return timers_; }

  // Reads `hook` for `trigger` from now on, emitting through `emit` while `ctx` lives. Starts the task
  // when it is the first; once this returns the screen copy holds the monitors. `trigger` and `hook`
  // stay valid until Remove.
  void Add(PointerTrigger& trigger, platform::MouseHook& hook, base::Context ctx, EmitFunc emit);
  // Stops reading for `trigger`: once this returns the task touches neither the trigger nor its hook and
  // calls no more of its emit function. The last one ends the task.
  void Remove(const PointerTrigger& trigger);

 private:
  struct Reader {
    PointerTrigger* trigger = nullptr;
    platform::MouseHook* hook = nullptr;
    base::Context ctx;
    EmitFunc emit;
    bool ended = false;  // its Handle or emit function failed: its events are dropped
  };

  // The task's body; `ready` fires once the screen copy holds the monitors (or the task failed first).
  void Loop(base::OneShot& ready);
  // Any event waiting, or the task to end. mu_ held.
  bool PendingLocked() const;
  // Publishes the layouts when the displays changed since the last publication. mu_ held.
  void PublishLocked();
  void HandleQueued();

  platform::DisplayChanges& displays_;
  base::TimerService& timers_;
  ScreenCopy screen_;
  platform::ReaderWake wake_;
  std::atomic<bool> stop_{false};

  std::mutex life_mu_;  // serialises Add and Remove, which start and end the task
  base::GuardedThread task_;

  // Guards what follows. The task holds it while it handles events, so a Remove waits for the handling
  // of its trigger that is under way; it is never held while the task sleeps.
  std::mutex mu_;
  std::vector<Reader> readers_;
  // The task's layouts (made when it starts, dropped when it ends) and the change count of the last
  // publication.
  std::optional<platform::MonitorLayout> all_;
  std::optional<platform::MonitorLayout> primary_;
  bool published_ = false;
  std::uint64_t published_count_ = 0;
};

}  // namespace vantrel::trigger
