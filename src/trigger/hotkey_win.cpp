// Win32 side of the hotkey trigger: a thread-owned hotkey (no window) and the thread's message queue.
#include <windows.h>

#include "trigger/hotkey.h"
#include "trigger/hotkey_port.h"

namespace vantrel::trigger {
namespace {

constexpr int kHotkeyId = 1;

class Win32HotkeyPort : public HotkeyPort {
 public:
  Win32HotkeyPort() : thread_id_(GetCurrentThreadId()) {
    // Makes the thread's message queue, so that a quit posted from now on is kept for GetMessageW.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  }
  ~Win32HotkeyPort() override { Unregister(); }

  std::uint32_t ThreadId() const override { return thread_id_; }

  base::Status Register(std::uint32_t mods, std::uint16_t vk) override {
    if (!RegisterHotKey(nullptr, kHotkeyId, mods, vk)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
        return base::Error::WrapAs(kHotkeyTaken, "register hotkey", base::Error::FromWin32("", "", code));
      }
      return base::Error::FromWin32("register hotkey", "", code);
    }
    registered_ = true;
    return {};
  }

  void Unregister() override {
    if (registered_) {
      UnregisterHotKey(nullptr, kHotkeyId);
      registered_ = false;
    }
  }

  Message Next() override {
    MSG msg;
    const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      return Message::kQuit;
    }
    if (r == -1) {
      return Message::kFailed;
    }
    return msg.message == WM_HOTKEY ? Message::kHotkey : Message::kOther;
  }

 private:
  const DWORD thread_id_;
  bool registered_ = false;
};

}  // namespace

std::unique_ptr<HotkeyPort> OpenHotkeyPort() { return std::make_unique<Win32HotkeyPort>(); }

void PostHotkeyQuit(std::uint32_t thread_id) { PostThreadMessageW(thread_id, WM_QUIT, 0, 0); }

}  // namespace vantrel::trigger
