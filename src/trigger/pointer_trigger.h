// What the two pointer trigger kinds ("mouse_corner", "mouse_edge_wheel") share: each start makes a new
// low-level mouse hook (platform::MouseHook, queue of 256 events, served by the one system hook that all
// pointer triggers share, platform/mouse_hook_hub.h) and a reading task that turns its events into
// trigger events; Stop removes the hook and waits for the reading task, so nothing is
// emitted once Stop has returned. The reading task re-reads the monitor rectangles whenever the display
// configuration changes (the program's DisplayChanges, which outlives the trigger).
//
// Threads: Start and Stop from any thread, serialised by the instance's lock; the hook thread (inside
// MouseHook); the reading task, which alone runs Handle and calls the emit function. Handle's state (the
// corner's "in", the wheel accumulator) belongs to the reading task; a new start's task begins only after
// the previous one has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/task.h"
#include "platform/display_changes.h"
#include "platform/mouse_hook.h"
#include "platform/screen.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

class PointerTrigger : public Trigger {
 public:
  base::Status Start(const base::Context& ctx, EmitFunc emit) override;
  base::Status Stop() override;

  // Events the running hook had to drop because the reading task fell behind (diagnostics; 0 while
  // stopped).
  std::uint64_t Dropped();

  // The event for one mouse event, or nothing (reading task only; public for tests and benchmarks).
  virtual std::optional<Event> Handle(const platform::MouseEvent& ev, platform::MonitorLayout& layout) = 0;

 protected:
  // `loop_tag` names the reading task in crash records; `message` is the one mouse message Handle
  // looks at (the hook queues no other).
  PointerTrigger(const char* loop_tag, std::uint32_t message, platform::DisplayChanges& displays)
      : loop_tag_(loop_tag), message_(message), displays_(displays) {}
  // Whether only the primary screen counts.
  virtual bool PrimaryOnly() const { return false; }

 private:
  void ReadLoop(platform::MouseHook& hook, const base::Context& ctx, const EmitFunc& emit);

  const char* loop_tag_;
  const std::uint32_t message_;
  platform::DisplayChanges& displays_;
  std::mutex mu_;  // guards everything below; held for the whole of Start and Stop
  bool started_ = false;
  std::unique_ptr<platform::MouseHook> hook_;
  base::Context::CancelFunc cancel_;
  base::GuardedThread reader_;
};

}  // namespace vantrel::trigger
