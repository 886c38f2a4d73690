// One system hook thread for the whole program: the MouseHooks of the pointer triggers and of the
// capsule's pointer handling all take their events from it. The default rules run five pointer triggers
// and the capsule one more consumer; with a system hook each, every pointer movement of the desktop would
// cross into the process six times. Through the hub the system calls one hook, which hands each event to
// every subscribed core (each keeps its own queue, gate, counters and reader, exactly as with a hook of
// its own). The hub's hook is installed with the first subscriber and removed, with its thread, when the
// last one leaves.
//
// Who may swallow: the subscribers are asked in a fixed order, first those that may swallow
// (HookSharing::kSharedFirst, in the order they came), then the others (kShared, in the order they
// came). When one that may swallow does (its filter returns true), the event ends there: no later
// subscriber sees it, and the hub's hook swallows it for the system too, so no later hook, window or
// program does. The filters of kShared subscribers never swallow: their answer is only recorded in
// Blocked. (The capsule swallows a wheel turn or a press over itself; the pointer triggers then never
// see it, as the window under the capsule does not.)
//
// Process-wide, because the system calls a hook procedure without any pointer of ours. Subscribe and
// Unsubscribe from any thread (serialised by the hub's lock, which the hook thread never takes); the
// fan-out runs on the hook thread without locks or allocations. There is no limit on the number of
// subscribers.
//
// How the hook thread reads the subscribers without a lock: they are published as an immutable table.
// Subscribe and Unsubscribe build a new table under the lock, publish it with one atomic store and free
// the old one only after a grace period: every fan-out counts itself in `readers_` before it loads the
// table pointer, so once `readers_` has been seen at zero after the store, no fan-out can still hold the
// old table (or, after an Unsubscribe, the core it no longer lists). Fan-outs are short and come one at a
// time from the hook thread, so the grace period ends at the first gap between two events.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "platform/mouse_hook.h"

namespace vantrel::platform {

class MouseHookHub {
 public:
  static MouseHookHub& Shared();

  // Adds `core` (its sharing() says where it is asked); installs the shared hook (waiting at most
  // `install_wait`) when it is the first. On failure the core is not subscribed and the error is the
  // hook's (MouseHook::Start).
  base::Status Subscribe(const std::shared_ptr<MouseHookCore>& core,
                         std::chrono::steady_clock::duration install_wait);
  // Removes `core`; once this returns the hook thread no longer touches it. The last one removes the
  // shared hook and waits for its thread to end.
  void Unsubscribe(const MouseHookCore* core);

  // The shared hook's own core while it runs, or null (diagnostics and tests).
  std::shared_ptr<MouseHookCore> HookCore();
  // True when every subscriber has read and handled every event it was given (MouseHookCore::Idle).
  bool SubscribersIdle();

 private:
  // The subscribers as the hook thread sees them, in the order they are asked; never changed once
  // published.
  struct Table {
    struct Entry {
      MouseHookCore* core;
      bool may_swallow;
    };
    std::vector<Entry> entries;
  };

  MouseHookHub() = default;
  // The shared hook's filter: hands `ev` to the subscribers in order, until one that may swallow does.
  // True: swallowed.
  bool FanOut(const MouseEvent& ev) noexcept;
  // Publishes the table of subscribers_ (none: no table) and frees the one it replaces after the grace
  // period. Called with mu_ held.
  void PublishLocked();

  std::atomic<const Table*> table_{nullptr};
  std::atomic<std::uint64_t> readers_{0};  // fan-outs under way

  std::mutex mu_;  // guards what follows; never taken by the hook thread
  std::vector<std::shared_ptr<MouseHookCore>> subscribers_;
  std::unique_ptr<const Table> published_;  // owns what table_ points to
  std::unique_ptr<MouseHook> hook_;
};

}  // namespace vantrel::platform
