// One system hook thread shared by the filterless MouseHooks of the pointer triggers. The default rules
// run five pointer triggers; with a system hook each, every pointer movement of the desktop would wake
// five hook threads. Through the hub the system calls one hook, which hands each event to every
// subscribed core (each keeps its own queue, counters and reader, exactly as with a hook of its own).
// The hub's hook is installed with the first subscriber and removed, with its thread, when the last one
// leaves. Filters cannot be shared (one subscriber's swallow would be every subscriber's): hooks with a
// filter keep a system hook of their own.
//
// Process-wide. Subscribe and Unsubscribe from any thread (serialised by the hub's lock, which the hook
// thread never takes); the fan-out runs on the hook thread without locks or allocations. There is no
// limit on the number of subscribers.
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

  // Adds `core`; installs the shared hook (waiting at most `install_wait`) when it is the first. On
  // failure the core is not subscribed and the error is the hook's (MouseHook::Start).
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
  // The subscribers as the hook thread sees them; never changed once published.
  struct Table {
    std::vector<MouseHookCore*> cores;
  };

  MouseHookHub() = default;
  // The shared hook's filter: hands `ev` to every subscriber; never swallows.
  void FanOut(const MouseEvent& ev) noexcept;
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
