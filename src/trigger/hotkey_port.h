// The system side of the hotkey trigger: a message port owned by one thread, on which a thread-owned
// hotkey is registered, received and removed, and the quit message that ends the thread's wait. Win32
// (hotkey_win.cpp: RegisterHotKey, GetMessageW, PostThreadMessageW) or simulated (hotkey_headless.cpp,
// for native builds and tests). A port is made and used on its own thread only; PostQuit may be called
// from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"

namespace vantrel::trigger {

class HotkeyPort {
 public:
  enum class Message { kHotkey, kOther, kQuit, kFailed };

  virtual ~HotkeyPort() = default;
  // The system id of the owning thread; the port's queue exists once the port does, so a quit posted
  // to this id from now on is received.
  virtual std::uint32_t ThreadId() const = 0;
  // Registers identifier 1 for the combination. Error: the system's refusal, of kind kHotkeyTaken
  // (hotkey.h) when the combination is taken by another program or thread.
  virtual base::Status Register(std::uint32_t mods, std::uint16_t vk) = 0;
  virtual void Unregister() = 0;
  // Waits for the next message of the thread.
  virtual Message Next() = 0;
};

// A port for the calling thread.
std::unique_ptr<HotkeyPort> OpenHotkeyPort();

// Posts the quit message to thread `thread_id`; a failed post is ignored.
void PostHotkeyQuit(std::uint32_t thread_id);

}  // namespace vantrel::trigger
