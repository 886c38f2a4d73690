// Test support for Windows: a low-level keyboard hook on a thread of its own that records the injected
// key events it sees and swallows them, so that keys the program injects under test reach nothing else.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/sync.h"
#include "base/win/unique_handle.h"
#include "platform/keys.h"

namespace vantrel::platform::test_support {

class KeyHookRecorder {
 public:
  KeyHookRecorder() {
    thread_ = std::thread([this] { Loop(); });
    ready_.Wait();
  }
  ~KeyHookRecorder() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  KeyHookRecorder(const KeyHookRecorder&) = delete;
  KeyHookRecorder& operator=(const KeyHookRecorder&) = delete;

  bool installed() const { return installed_; }

  // Waits up to `timeout` until at least `n` events arrived; returns what arrived.
  std::vector<KeyEvent> WaitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Events().size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Events();
  }
  std::vector<KeyEvent> Events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.clear();
  }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && self_ != nullptr) {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
      if (k->flags & LLKHF_INJECTED) {
        const bool up = wparam == WM_KEYUP || wparam == WM_SYSKEYUP;
        {
          std::lock_guard<std::mutex> lock(self_->mu_);
          self_->events_.push_back({static_cast<std::uint16_t>(k->vkCode), up});
        }
        return 1;  // swallowed: the keys under test reach no window
      }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  void Loop() {
    thread_id_ = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before anyone posts
    self_ = this;
    base::win::UniqueHook hook(SetWindowsHookExW(WH_KEYBOARD_LL, Proc, GetModuleHandleW(nullptr), 0));
    installed_ = hook.Valid();
    ready_.Fire();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      DispatchMessageW(&msg);
    }
    hook.Reset();
    self_ = nullptr;
  }

  static inline KeyHookRecorder* self_ = nullptr;
  std::thread thread_;
  std::atomic<DWORD> thread_id_{0};
  base::OneShot ready_;
  std::atomic<bool> installed_{false};
  std::mutex mu_;
  std::vector<KeyEvent> events_;
};

}  // namespace vantrel::platform::test_support
