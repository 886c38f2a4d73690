// What the two pointer trigger kinds ("mouse_corner", "mouse_edge_wheel") share: each start makes a new
// low-level mouse hook (platform::MouseHook, queue of 256 events, served by the one system hook of the
// program, platform/mouse_hook_hub.h) and adds it to the reading task that all pointer triggers of the
// same kinds share (PointerWatch), which turns its events into trigger events; Stop removes the hook and
// takes the trigger off the task, so nothing is emitted once Stop has returned.
//
// Work per mouse event is split in two. On the hook thread, inside the system's callback, the trigger's
// gate (Matters) decides with plain arithmetic over the screen copy (ScreenCopy, the monitor rectangles
// as the task last read them) whether the event can change anything: a hot corner cares only when the
// pointer crosses into or out of its zone (or the wider zone of its near-miss record), an edge wheel
// only about wheel messages inside its zone. Only such events are queued and wake the task, so a pointer
// moving over the middle of the screen wakes nothing. On the reading task, Handle decides with the
// monitors as they are (platform::MonitorLayout, read again after a display change) and keeps the
// trigger's state; the gate answers false only when Handle, given the same rectangles, would emit
// nothing and keep its state. When the copy cannot be trusted (a display change the task has not read
// yet, or changes that go unheard), the gate hands every event of the trigger's message over.
//
// Threads: Start and Stop from any thread, serialised by the instance's lock; the hook thread (the gate);
// the reading task, which alone runs Handle and calls the emit function. Handle's state (the corner's
// "in", the wheel accumulator) belongs to the reading task, the gate's state to the hook thread; a new
// start's hook runs only after the previous one's has been removed.
//
// Two things a kind may ask for beyond its one message. Button messages: a trigger that must not fire
// while a mouse button is held has the buttons' downs and ups handed to Handle as well (NoteButton keeps
// which are held); the default rules do not ask, and their hooks still queue only their one message. A
// later look: Handle may ask (ArmDue) to be called again after a while without any mouse event (Due),
// through a one-shot timer of the watch's timer service that wakes the reading task; a new request
// replaces the last, and Stop drops it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "base/task.h"
#include "base/timer.h"
#include "platform/display_changes.h"
#include "platform/mouse_hook.h"
#include "platform/screen.h"
#include "trigger/pointer_watch.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

class PointerTrigger : public Trigger, private platform::MouseGate {
 public:
  base::Status Start(const base::Context& ctx, EmitFunc emit) override;
  base::Status Stop() override;

  // Events the running hook had to drop because the reading task fell behind, and events it handed to
  // the task (diagnostics and tests; 0 while stopped).
  std::uint64_t Dropped();
  std::uint64_t Queued();

  // The event for one mouse event, or nothing (reading task only; public for tests and benchmarks).
  virtual std::optional<Event> Handle(const platform::MouseEvent& ev, platform::MonitorLayout& layout) = 0;
  // The reading task: whether the timer of the last ArmDue has run, and then what Due gives (once).
  bool DuePending() const;
  std::optional<Event> TakeDue();
  // Reading task (and Stop): Due is not to be called.
  void DisarmDue();

  // Whether only the primary screen counts: the layout Handle is given, and the rectangles of the gate.
  bool primary_only() const { return primary_only_; }
  // The reading task's crash-record tag for this trigger.
  const char* loop_tag() const { return loop_tag_; }

 protected:
  // `loop_tag` names the trigger's reading in crash records; `message` is the one mouse message Handle
  // looks at (the hook queues no other). `watch` is the reading task this trigger's hooks are read by.
  // `buttons`: button downs and ups reach Handle too.
  PointerTrigger(const char* loop_tag, std::uint32_t message, bool primary_only, bool buttons,
                 std::shared_ptr<PointerWatch> watch);

  // The gate, on the hook thread: whether `ev` (of the trigger's message) can change anything for Handle
  // given `rects`, the rectangles of the screen copy's publication `publication`. See the header comment
  // for when it may answer false. Never waits, locks, allocates or throws.
  virtual bool Matters(const platform::MouseEvent& ev, std::span<const platform::MonitorRect> rects,
                       std::uint64_t publication) noexcept = 0;
  // Called by Start before the new hook runs, with the screen copy's latest publication: the gate's
  // state to agree with Handle's state as the last run left it.
  virtual void ArmGate(std::uint64_t publication) { (void)publication; }

  // Reading task. Whether `ev` is a button's down or up, which then updates the buttons held.
  bool NoteButton(const platform::MouseEvent& ev);
  // Whether a mouse button is held, as the button messages handed over tell (only with `buttons`).
  bool ButtonHeld() const { return buttons_held_ != 0; }
  // Reading task: Due is to be called `after` from now, instead of at the time asked before.
  void ArmDue(std::chrono::steady_clock::duration after);
  virtual std::optional<Event> Due() { return std::nullopt; }

 private:
  // MouseGate: the screen copy, then Matters.
  bool Wants(const platform::MouseEvent& ev) noexcept override;

  const char* loop_tag_;
  const std::uint32_t message_;
  const bool primary_only_;
  const bool buttons_;
  const std::shared_ptr<PointerWatch> watch_;
  // Reading task only (and Stop, once the task has let the trigger go): the buttons held (one bit
  // each), the request ArmDue made last (0: none) and the timer that answers it. `due_` is the request a
  // timer answered, written on the timer thread.
  std::uint8_t buttons_held_ = 0;
  std::uint64_t armed_ = 0;
  std::uint64_t requests_ = 0;
  base::Timer timer_;
  const std::shared_ptr<std::atomic<std::uint64_t>> due_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::mutex mu_;  // guards everything below; held for the whole of Start and Stop
  bool started_ = false;
  std::unique_ptr<platform::MouseHook> hook_;
  base::Context::CancelFunc cancel_;
};

}  // namespace vantrel::trigger
