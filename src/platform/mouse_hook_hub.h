// One system hook thread shared by the filterless MouseHooks of the pointer triggers. The default rules
// run five pointer triggers; with a system hook each, every pointer movement of the desktop would wake
// five hook threads. Through the hub the system calls one hook, which hands each event to every
// subscribed core (each keeps its own queue, counters and reader, exactly as with a hook of its own).
// The hub's hook is installed with the first subscriber and removed, with its thread, when the last one
// leaves. Filters cannot be shared (one subscriber's swallow would be every subscriber's): hooks with a
// filter keep a system hook of their own.
//
// Process-wide. Subscribe and Unsubscribe from any thread (serialised by the hub's lock, which the hook
// thread never takes); the fan-out runs on the hook thread without locks or allocations.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "platform/mouse_hook.h"

namespace vantrel::platform {

class MouseHookHub {
 public:
  // At most this many cores at once; a further Subscribe fails with "mouse hook hub full".
  static constexpr std::size_t kMaxSubscribers = 32;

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

 private:
  MouseHookHub() = default;
  // The shared hook's filter: hands `ev` to every subscriber; never swallows.
  void FanOut(const MouseEvent& ev) noexcept;

  std::array<std::atomic<MouseHookCore*>, kMaxSubscribers> slots_{};
  // Fan-outs begun and ended: Unsubscribe waits until every fan-out that may have seen a core's slot
  // has ended before it lets the core go.
  std::atomic<std::uint64_t> entered_{0};
  std::atomic<std::uint64_t> left_{0};

  std::mutex mu_;  // guards what follows; never taken by the hook thread
  std::vector<std::shared_ptr<MouseHookCore>> subscribers_;
  std::unique_ptr<MouseHook> hook_;
};

}  // namespace vantrel::platform
