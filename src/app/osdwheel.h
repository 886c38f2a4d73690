// The level capsule's pointer handling. The capsule's window ignores the mouse and never takes the
// focus; instead a low-level mouse hook, running for the life of the runtime, decides in its filter for
// every mouse event of the desktop whether the event concerns the capsule: hovering makes it glow,
// a left press on it starts a drag that sets the level under the pointer (the volume, unmuting first,
// or the brightness), and the wheel over it runs the user's own volume or brightness step actions with
// notifications off. Events that concern the capsule are swallowed; all others pass on unchanged. The
// hook is one consumer of the program's one system hook (platform/mouse_hook_hub.h), asked before the
// pointer triggers: what the capsule swallows never reaches them.
//
// Coordinates: the hook's events and the rectangle the capsule publishes are both physical screen
// pixels. The one conversion from the toolkit's units happens when the capsule publishes its rectangle
// (osd::ToPhysical, or the window's own rectangle), so the filter compares pixels with pixels.
//
// Threads:
// - Start, once, and the destructor: the owner's thread (the GUI thread in the program).
// - Filter: the hook thread, for every mouse event of the desktop. It reads and writes atomics and the
//   capsule's published rectangle, offers to hand-overs that never wait (hook_offer.h), and never
//   blocks, allocates, locks, posts or logs.
// - One task does the filter's slow work, in this order on each wake-up: the drag's newest level
//   (endpoint and DDC/CI calls, the capsule's shows and the drag's records), one wheel step (the user's
//   step actions), the glow's redraw, the record of a filter failure; it removes the hook once the
//   context is done. A failure inside one drag apply or one wheel step is recorded and costs only that
//   step. (A thread of its own for each kind of work would cost a stack each, for work that never
//   overlaps in a user's hand.)
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "action/action.h"
#include "app/hook_offer.h"
#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "base/task.h"
#include "config/config.h"
#include "osd/capsule.h"
#include "platform/audio.h"
#include "platform/brightness.h"
#include "platform/mouse_hook.h"

namespace vantrel::app {

class Runtime;

// The wheel hand-over's capacity: wheel messages over the capsule beyond it are dropped.
inline constexpr std::size_t kOsdWheelCapacity = 32;
// How many moves of one drag get a debug record.
inline constexpr int kDragMovesLogged = 5;

// What the pointer handling acts on; every member must be set (the runtime gives the program's own).
struct OsdPointerDeps {
  osd::Capsule* capsule = nullptr;
  platform::Audio* audio = nullptr;
  std::function<platform::BrightnessResult(int percent)> set_brightness;
  // The user's step actions for the wheel (the action registry's New).
  std::function<base::Result<std::shared_ptr<action::Action>>(const std::string& type)> new_action;
  // The configuration applied last, or null (the wheel's steps then come from the actions' defaults).
  std::function<std::shared_ptr<const config::Config>()> current_config;
  std::shared_ptr<base::Logger> logger;
  std::chrono::steady_clock::duration hook_install_wait = platform::kHookInstallWait;
};

class OsdPointer {
 public:
  explicit OsdPointer(OsdPointerDeps deps);
  // Ends the task and removes the hook, waiting for both.
  ~OsdPointer();
  OsdPointer(const OsdPointer&) = delete;
  OsdPointer& operator=(const OsdPointer&) = delete;

  // Installs the hook with Filter and starts the task, which ends with `ctx`. When the hook
  // cannot be installed: warn "osd mouse hook failed" with "err", the filter is cleared and the hook
  // stopped (a hook that installs after the wait must not swallow anything), and the capsule works
  // without the pointer. Once.
  base::Status Start(const base::Context& ctx);

  // The hook's filter (true: swallow). See the header comment for its limits.
  bool Filter(const platform::MouseEvent& ev) noexcept;

  // The parameters of the first action of exactly `type` in the enabled rules of the configuration,
  // in file order; nullopt when there is none or no configuration.
  std::optional<config::Params> ActionParams(const std::string& type) const;

  // Diagnostics and tests.
  bool Dragging() const { return drag_active_.load(std::memory_order_acquire); }
  int DragTarget() const { return drag_target_.load(std::memory_order_relaxed); }
  // True when no drag apply is due and none is under way (tests wait for it after their events; the
  // filter's offers happen on the injecting thread, so a drag event already injected counts).
  bool DragIdle() const { return drag_signal_.Idle(); }
  platform::MouseHook& hook() { return hook_; }
  // True once the task has ended (after the context is done, or after a failed Start).
  bool Ended() const { return !task_running_.load(); }

 private:
  // Drag bookkeeping, hook thread.
  void BeginDrag(int x, int y) noexcept;
  void UpdateDrag(int x, int y) noexcept;
  void EndDrag() noexcept;

  // The task, and one round of its work; false when there was nothing to do.
  void Loop(const base::Context& ctx);
  bool Work(const base::Context& ctx);
  // One apply of the drag; one wheel step.
  void ApplyDrag();
  void AdjustFromOSD(const base::Context& ctx, bool up);
  // The debug records of the moves seen since the last apply, at most kDragMovesLogged.
  void LogMoves();

  OsdPointerDeps deps_;
  osd::Capsule& capsule_;
  platform::Audio& audio_;
  std::shared_ptr<base::Logger> log_;
  platform::ReaderWake wake_;  // the task's, shared by the hook and the hand-overs below
  platform::MouseHook hook_;

  // Written by the hook thread, read by the task: single values, not a consistent group (the task
  // always reads the newest target).
  std::atomic<bool> drag_active_{false};
  std::atomic<int> drag_target_{0};
  std::atomic<bool> begin_pending_{false};
  std::atomic<int> moves_{0};  // moves of this drag
  std::atomic<int> move_x_{0}, move_y_{0};
  OfferSignal drag_signal_{wake_};
  OfferRing<bool, kOsdWheelCapacity> wheel_{wake_};  // true: up
  OfferSignal hover_signal_{wake_};                  // the glow is due for a redraw

  // The drag's state on the task. The drag's content (kind and flags) is fixed at its first apply, so that
  // another show arriving during the drag does not change what the rest of the drag sets.
  osd::Content drag_content_;
  int last_applied_ = -1;
  int moves_seen_ = 0;
  int moves_logged_ = 0;

  base::Context::CancelFunc cancel_;
  std::atomic<bool> task_running_{false};
  base::GuardedThread task_;
};

// The program's pointer handling for the runtime `rt`, started with the runtime's context (it ends when
// the context does); null when the hook could not be installed. The runtime owns it. GUI thread, once
// per runtime, after the first configuration has been applied.
std::unique_ptr<OsdPointer> StartOSDWheel(Runtime& rt, const base::Context& ctx);

}  // namespace vantrel::app
