// The application's hidden top-level window: created on the GUI thread, it receives the messages that
// a `MessageHandler` (the application backend) answers. Owns the window: Destroy (or the destructor)
// destroys it on its own thread, or, from another thread, detaches the handler and lets the window's
// thread destroy it. hwnd() may be read from any thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "base/error.h"

namespace vantrel::gui::win32 {

class MessageHandler {
 public:
  virtual LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) = 0;

 protected:
  ~MessageHandler() = default;
};

class WindowHost {
 public:
  explicit WindowHost(MessageHandler& handler) : handler_(handler) {}
  ~WindowHost() { Destroy(); }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // GUI thread: registers the class `cls` (once per process) and creates the window.
  base::Status Create(const std::wstring& cls);
  void Destroy();
  HWND hwnd() const { return hwnd_.load(); }

 private:
  static LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l);

  MessageHandler& handler_;
  std::atomic<HWND> hwnd_{nullptr};
};

}  // namespace vantrel::gui::win32
