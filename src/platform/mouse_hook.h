// MouseHook: a system-wide low-level mouse hook, which turns every mouse event of the desktop into a
// MouseEvent and offers it to a bounded queue that one owner reads. The hook is either a system hook on
// a thread of its own or, as the program runs them all, one consumer of the one shared system hook
// (HookSharing, mouse_hook_hub.h). An optional filter, called inside the hook for every event, may
// swallow an event so that no other hook, window or program sees it; an optional gate decides which
// events the owner's reading task wants at all (the others are neither queued nor wake it).
//
// Owned by one owner (a pointer trigger, the OSD pointer handling), which calls Start, Stop and SetFilter
// from any thread it likes and reads the events on one reading task (Next/TryNext). The hook thread
// installs the system hook, runs the message loop the system needs to call the hook, and removes the
// hook on the same thread. Single use: once stopped, Start does nothing; make a new hook instead.
//
// The hook callback is the hottest code of the program: the system holds every pointer movement of the
// whole desktop until it returns, and silently removes a hook that overruns its time limit. So the
// callback's work (MouseHookCore::Deliver) never blocks, never allocates, never logs and takes no lock:
// one atomic read of the filter, the filter call, the gate's arithmetic, one store into a fixed ring of
// slots and, only when the reader sleeps, one wake-up of the reader. A full queue drops the event and
// counts it. A filter that throws lets the event pass on; the failure is noted in fixed storage and
// written to the crash log by the reading side, at most once a second, never on the hook thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/sync.h"
#include "platform/wake_signal.h"

namespace vantrel::platform {

// Mouse message identifiers as the system reports them.
inline constexpr std::uint32_t kMouseMove = 0x0200;
inline constexpr std::uint32_t kLeftButtonDown = 0x0201;
inline constexpr std::uint32_t kLeftButtonUp = 0x0202;
inline constexpr std::uint32_t kMouseWheel = 0x020A;
inline constexpr std::uint32_t kMouseHWheel = 0x020E;

// One mouse event, in physical screen pixels.
struct MouseEvent {
  std::uint32_t message = 0;  // the mouse message, unchanged
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t mouse_data = 0;  // for wheel messages the high 16 bits are the signed delta (120 a notch)
  bool blocked = false;         // the filter swallowed it
};

// The signed wheel delta of a wheel event: the high 16 bits of MouseData.
inline int WheelDelta(const MouseEvent& ev) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint32_t>(ev.mouse_data) >> 16));
}

// Called on the hook thread for every event (Blocked false); true swallows the event. Must be as short
// as the callback itself: atomics and non-waiting offers only.
using MouseFilter = std::function<bool(const MouseEvent&)>;

// Decides on the hook thread whether the owner's reading task wants an event: one that cannot change
// anything for the task is neither queued nor wakes it (a pointer moving over the middle of the screen
// is nothing to a hot corner). Asked inside the callback after the filter and the owner's choice of
// message, with the same limits as a filter; it must not throw. It must outlive the hook's run (until
// Stop has returned).
class MouseGate {
 public:
  virtual bool Wants(const MouseEvent& ev) noexcept = 0;

 protected:
  ~MouseGate() = default;
};

// The wake-up of a reading task: the hook thread wakes the task after storing an event, but only when
// the task sleeps (otherwise it costs one atomic read). A hook has one of its own; a task that reads the
// queues of several hooks gives them all the same one (MouseHook's `reader`). The task's side, in this
// order: WillSleep; one more look at its queues; Wait if they are empty; Awake. An event stored after
// that look finds the task announced as sleeping and wakes it. Notify: the hook thread; the rest: the
// reading task; Kick: any thread.
class ReaderWake {
 public:
  void Notify() noexcept {
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false, std::memory_order_seq_cst)) {
      signal_.Notify();
    }
  }
  // Wakes the task whatever it does (a stop, a cancelled context); a task not asleep wakes once more
  // than needed, and looks again.
  void Kick() noexcept { signal_.Notify(); }
  void WillSleep() noexcept { sleeping_.store(true, std::memory_order_seq_cst); }
  void Awake() noexcept { sleeping_.store(false, std::memory_order_seq_cst); }
  void Wait() { signal_.Wait(); }
  bool WaitFor(std::chrono::milliseconds timeout) { return signal_.WaitFor(timeout); }
  bool Sleeping() const noexcept { return sleeping_.load(std::memory_order_seq_cst); }

 private:
  std::atomic<bool> sleeping_{false};
  WakeSignal signal_;
};

inline constexpr base::ErrorKind kHookInstallTimeout{"mouse hook install timeout"};
// How long Start waits for the hook thread to report its installation.
inline constexpr std::chrono::seconds kHookInstallWait{1};
// Queue capacities of the owners.
inline constexpr std::size_t kTriggerHookCapacity = 256;
inline constexpr std::size_t kOsdHookCapacity = 64;
// The crash-log tag of a failing filter, and the least time between two such records.
inline constexpr const char* kHookCallbackTag = "mouse-hook-callback";
inline constexpr std::chrono::seconds kFilterFailureRecordGap{1};

// Whether a hook has a system hook (and thread) of its own, or takes its events from the one shared hook
// of MouseHookHub. A kShared hook cannot swallow events: its filter's answer is only recorded in Blocked.
// A kSharedFirst hook is asked before every kShared one and may swallow: what it swallows reaches no
// kShared hook (mouse_hook_hub.h).
enum class HookSharing { kOwn, kShared, kSharedFirst };

// The system mouse hooks this process has installed right now (diagnostics: the program runs one).
std::size_t InstalledMouseHooks();

// The state shared by the owner's handle and the hook thread, which keeps it alive for as long as it
// runs (an owner may drop a hook whose thread has not ended yet). The members in the "hook thread"
// section are for the system adapters only.
class MouseHookCore : public std::enable_shared_from_this<MouseHookCore> {
 public:
  // `only_message` 0 queues every event; any other value queues only events of that message (the
  // filter still sees every event). `gate`, when given, is asked about each of those before it is
  // queued. `reader`, when given, is the reading task's wake-up shared with other hooks (the task then
  // waits on it itself, not in Next); else the hook has one of its own.
  explicit MouseHookCore(std::size_t capacity, std::uint32_t only_message = 0,
                         HookSharing sharing = HookSharing::kOwn, MouseGate* gate = nullptr,
                         ReaderWake* reader = nullptr);
  MouseHookCore(const MouseHookCore&) = delete;
  MouseHookCore& operator=(const MouseHookCore&) = delete;

  // --- hook thread (system adapters) ---

  // The callback's own work for one event, already converted: filter, queue, counters. Returns true
  // when the event is to be swallowed. Lock-free, allocation-free, never throws. One producer at a time.
  bool Deliver(const MouseEvent& ev) noexcept;
  // Counts one invocation of the system callback (also those with a negative hook code).
  void CountCall() noexcept {
    calls_.store(calls_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  // The hook thread's id, recorded as soon as the thread can receive the quit request.
  void SetThreadID(std::uint32_t id);
  // The installation attempt has ended (`err` absent on success); wakes Start.
  void InstallEnded(std::optional<base::Error> err);
  // The hook is removed and the thread is about to end.
  void ThreadEnded();
  // True once the owner gave up on the hook (a stop, or a Start that timed out): a thread that installs
  // afterwards removes its hook at once.
  bool QuitRequested() const { return quit_.load(std::memory_order_seq_cst); }

  // --- owner ---

  HookSharing sharing() const { return sharing_; }
  bool Started() const;
  // True once the hook thread has ended (its hook removed).
  bool Finished() const { return done_.Fired(); }
  // The hook thread's system id; 0 before it began.
  std::uint32_t ThreadID() const { return thread_id_.load(std::memory_order_acquire); }
  void SetFilter(MouseFilter filter);
  base::Status Start(std::chrono::steady_clock::duration install_wait);
  base::Status Stop();
  std::optional<base::Error> InstallErr() const;
  std::optional<MouseEvent> TryNext();
  std::optional<MouseEvent> Next(const base::Context& ctx);
  // True while the reading task waits with nothing queued: every event delivered so far has been read
  // and handled. Tests wait for it instead of sleeping.
  bool Idle() const { return wake_.Sleeping() && Empty(); }
  // A filter failure waits to be recorded by ReportFilterFailures (the reading task's look before sleep).
  bool FailurePending() const { return failure_ready_.load(std::memory_order_seq_cst); }
  // Nothing is queued (the reading task's look before it sleeps).
  bool Empty() const {
    return tail_.load(std::memory_order_seq_cst) == head_.load(std::memory_order_seq_cst);
  }
  // Events ever queued: those that woke (or found awake) the reading task.
  std::uint64_t Queued() const { return tail_.load(std::memory_order_relaxed); }
  std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::uint64_t CallbackCalls() const { return calls_.load(std::memory_order_relaxed); }
  std::uint64_t FilterFailures() const { return filter_failures_.load(std::memory_order_relaxed); }
  // Writes the pending filter-failure record when the last one is at least kFilterFailureRecordGap old.
  // The reading side calls it; Next does so on its own. `now` is injectable for tests.
  void ReportFilterFailures(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  // Asks the hook thread to end: the flag for a thread that has not installed yet, a quit message for
  // one that has its id recorded.
  void RequestQuit();
  void NoteFilterFailure(const char* what) noexcept;

  // The queue: one producer (the callback), one consumer (the reading task). head_ and tail_ count
  // events ever taken and ever stored; slot i % capacity holds event i.
  const std::size_t capacity_;
  const std::uint32_t only_message_;
  const HookSharing sharing_;
  MouseGate* const gate_;
  std::unique_ptr<MouseEvent[]> slots_;
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
  ReaderWake own_wake_;
  ReaderWake& wake_;  // own_wake_ or the reading task's

  std::atomic<std::uint64_t> calls_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<const MouseFilter*> filter_{nullptr};

  // Filter failures: counted, and the text of the first one not yet recorded kept in fixed storage.
  // failure_slot_ is claimed by the callback (exchange) and freed by the reader after recording.
  std::atomic<std::uint64_t> filter_failures_{0};
  std::atomic<std::uint64_t> failures_recorded_{0};
  std::atomic<bool> failure_slot_busy_{false};
  std::atomic<bool> failure_ready_{false};
  char failure_text_[256] = {};
  std::chrono::steady_clock::time_point last_failure_record_{};

  std::atomic<bool> quit_{false};
  std::atomic<bool> installed_hook_{false};  // counted in InstalledMouseHooks
  std::atomic<std::uint32_t> thread_id_{0};
  base::OneShot installed_;
  base::OneShot done_;

  mutable std::mutex mu_;  // guards the flags below and filters_; never touched by the callback
  bool started_ = false;
  bool stopped_ = false;
  std::optional<base::Error> install_err_;
  // Every filter ever set stays alive until the hook is destroyed: the callback may still be running
  // the one that SetFilter replaces.
  std::vector<std::unique_ptr<MouseFilter>> filters_;
};

class MouseHook {
 public:
  // A stopped hook whose queue holds `capacity` events (at least 1). An owner that reads only one kind
  // of message names it in `only_message`: the other events then neither enter the queue nor wake the
  // reader (every pointer move of the desktop would otherwise wake an edge-wheel trigger's task). A
  // `gate` narrows that down further; a `reader` wake-up is shared with the other hooks its task reads
  // (MouseHookCore).
  explicit MouseHook(std::size_t capacity, std::uint32_t only_message = 0,
                     HookSharing sharing = HookSharing::kOwn, MouseGate* gate = nullptr,
                     ReaderWake* reader = nullptr);
  // Stops the hook (waiting for its removal) when it is still running.
  ~MouseHook();
  MouseHook(const MouseHook&) = delete;
  MouseHook& operator=(const MouseHook&) = delete;

  // Replaces the filter atomically; before Start or while running. An empty function: no filter.
  void SetFilter(MouseFilter filter) { core_->SetFilter(std::move(filter)); }

  // Installs the hook on a new thread and waits until it is installed. Success also when started
  // before (a second call starts nothing). Errors: the system's installation error, or "mouse hook
  // install timeout" (kHookInstallTimeout) when the thread did not report within `install_wait`; in
  // that case the thread is told to remove its hook as soon as it has one, so no hook outlives the
  // failed call.
  base::Status Start(std::chrono::steady_clock::duration install_wait = kHookInstallWait) {
    return core_->Start(install_wait);
  }
  // Removes the hook and waits until its thread has ended. Always succeeds; does nothing before Start
  // and after the first Stop.
  base::Status Stop() { return core_->Stop(); }
  std::optional<base::Error> InstallErr() const { return core_->InstallErr(); }

  // The reading side (one reader). Next waits for an event; nullopt once `ctx` is done.
  std::optional<MouseEvent> Next(const base::Context& ctx) { return core_->Next(ctx); }
  std::optional<MouseEvent> TryNext() { return core_->TryNext(); }

  // Diagnostics: events queued, events that found the queue full, and invocations of the callback.
  std::uint64_t Queued() const { return core_->Queued(); }
  std::uint64_t Dropped() const { return core_->Dropped(); }
  std::uint64_t CallbackCalls() const { return core_->CallbackCalls(); }
  std::uint64_t FilterFailures() const { return core_->FilterFailures(); }

  const std::shared_ptr<MouseHookCore>& core() const { return core_; }

 private:
  std::shared_ptr<MouseHookCore> core_;
};

namespace sys {

// Launches the hook thread of `core` (platform adapter). The thread records its id, installs the hook,
// reports through InstallEnded, serves the hook until QuitHookThread or QuitRequested, removes the hook
// and calls ThreadEnded. It owns a reference to `core` for its whole life.
void LaunchHookThread(std::shared_ptr<MouseHookCore> core);
// Asks the hook thread with this id to end; a failure is ignored.
void QuitHookThread(std::uint32_t thread_id);

}  // namespace sys

}  // namespace vantrel::platform
