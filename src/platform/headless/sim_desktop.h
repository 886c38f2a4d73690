// The simulated desktop of the native build: monitors, the pointer, the foreground window and the
// low-level mouse hooks installed on it. Native tests script it (move the pointer, turn the wheel, dock
// a monitor, bring a fullscreen window to the front) and the system layer's queries and MouseHook read
// and feed from it through the same portable code as on Windows.
//
// Injected events reach the installed hooks the way the system hands them out: synchronously, on the
// injecting thread, most recently installed hook first, until one swallows the event.
//
// A test makes its own desktop, which the system layer reads from its construction to its destruction
// (one at a time; without one the native system has no desktop: no monitors, no pointer, hooks fail to
// install). Whatever it started on the desktop (hooks, display listeners) must have ended before it is
// destroyed. Every function may be called from any thread (injections are serialised).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/display_changes.h"
#include "platform/fullscreen.h"
#include "platform/mouse_hook.h"
#include "platform/screen.h"

namespace vantrel::platform::headless {

class SimDesktop {
 public:
  // One 1920x1080 monitor at the origin, the pointer at (0, 0), no foreground window, hooks that install
  // at once.
  SimDesktop();
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // The desktop the system layer reads now, or null (the system adapters).
  static SimDesktop* Installed();

  // The monitors in enumeration order; `primary` indexes the one whose size the primary-screen query
  // gives. An empty list makes the enumeration fail (as when the system reports no monitor). A running
  // display listener hears of the change, as top-level windows do on Windows.
  void SetMonitors(std::vector<MonitorRect> monitors, std::size_t primary = 0);
  // The display listener cannot start (as when the hidden window cannot be made).
  void SetDisplayListenerFails(bool fails);
  // Whether a display listener runs right now.
  bool DisplayListenerRuns() const;
  // Monitor enumerations so far.
  std::uint64_t Enumerations() const;
  std::vector<MonitorRect> Monitors() const;
  void SetCursorFails(bool fails);

  void SetForeground(std::optional<ForegroundWindowInfo> window);

  // Hook installation: a delay before SetWindowsHookExW answers, or its failure.
  void SetHookInstallDelay(std::chrono::milliseconds delay);
  void SetHookInstallError(std::optional<base::Error> err);

  // Moves the pointer and reports the move; true when a hook swallowed it.
  bool MoveTo(std::int32_t x, std::int32_t y);
  // One wheel message with `delta` (120 a standard notch, positive away from the user) at the pointer.
  bool Wheel(int delta);
  // Any mouse message at the pointer, with its mouse-data word.
  bool Send(std::uint32_t message, std::int32_t mouse_data = 0);

  // Holds the key `vk` down (or lets it go) for the key state (platform::KeyHeld); no event is sent.
  void SetKeyHeld(std::uint16_t vk, bool held);

  // Installed hooks and running hook threads right now.
  std::size_t InstalledHooks() const;
  std::size_t HookThreads() const;
  // Events that passed every hook and reached the window under the pointer.
  std::uint64_t EventsPassedOn() const;

  // --- for the system adapters ---
  CursorPoint Cursor() const;
  bool KeyHeld(std::uint16_t vk) const;
  MonitorRect Primary() const;
  base::Result<std::vector<MonitorRect>> Enumerate() const;
  base::Result<std::unique_ptr<DisplayChanges::Listener>> StartDisplayListener(DisplayChanges& hub);
  std::optional<ForegroundWindowInfo> Foreground() const;
  void RunHookThread(const std::shared_ptr<MouseHookCore>& core);
  void QuitHookThread(std::uint32_t thread_id);

 private:
  bool Dispatch(const MouseEvent& ev);

  struct HookThread {
    MouseHookCore* core = nullptr;  // set while installed
    bool quit = false;
    std::uint64_t order = 0;
  };

  mutable std::mutex mu_;  // guards everything below; held while hooks run, as the system serialises input
  std::condition_variable cv_;
  std::vector<MonitorRect> monitors_{MonitorRect{0, 0, 1920, 1080}};
  std::size_t primary_ = 0;
  DisplayChanges* listener_ = nullptr;  // the hub told of changes while its listener runs
  bool listener_fails_ = false;
  mutable std::uint64_t enumerations_ = 0;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  bool cursor_fails_ = false;
  std::set<std::uint16_t> keys_held_;
  std::optional<ForegroundWindowInfo> foreground_;
  std::chrono::milliseconds install_delay_{0};
  std::optional<base::Error> install_error_;
  std::map<std::uint32_t, HookThread> threads_;
  std::uint32_t next_thread_id_ = 1000;
  std::uint64_t next_order_ = 0;
  std::uint64_t passed_on_ = 0;
};

}  // namespace vantrel::platform::headless
