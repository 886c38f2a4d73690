// Background tasks and their guard. Every background task body runs through RunGuarded: an exception
// that escapes the body is caught on the way out, handed to the panic handler with the task's tag, its
// text and a stack trace, and the task ends; the process goes on. Any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::base {

// What the guard reports: the task's tag, the escaped value's text and the stack trace (may be empty).
using PanicHandler = std::function<void(std::string_view tag, std::string_view value, std::string_view stack)>;

// Replaces the process-wide handler (nullptr restores the default, which writes one line to standard
// error). Set once at start,
// before tasks run.
void SetPanicHandler(PanicHandler handler);

// The current thread's stack as text, cut at `max_bytes`; empty where the platform offers nothing.
std::string CaptureStack(std::size_t max_bytes = 32768);

// Runs `body`; an escaped exception is reported and swallowed. Returns false when the body threw.
bool RunGuarded(std::string_view tag, const std::function<void()>& body);

// Starts a detached thread running `body` under the guard.
void Go(std::string tag, std::function<void()> body);

// A joinable thread whose body runs under the guard; joins on destruction.
class GuardedThread {
 public:
  GuardedThread() = default;
  GuardedThread(std::string tag, std::function<void()> body);
  GuardedThread(GuardedThread&&) = default;
  GuardedThread& operator=(GuardedThread&&) = default;
  ~GuardedThread() = default;
  void Join() {
    if (t_.joinable()) {
      t_.join();
    }
  }
  bool joinable() const { return t_.joinable(); }

 private:
  std::jthread t_;
};

}  // namespace vantrel::base
