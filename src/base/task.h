// Background tasks and their guard. Every background task body runs through RunGuarded: an exception
// that escapes the body is caught on the way out, handed to the panic handler with the task's tag, its
// text and a stack trace, and the task ends; the process goes on. Any thread.
//
// The stack trace is the one of the throw, not of the catch (by then the failing frames are unwound):
// - Windows: every C++ throw is raised as a Windows exception (MinGW's code 0x20474343, Microsoft's
//   0xE06D7363); a vectored handler, registered at the first RunGuarded call and last in the chain,
//   takes the throwing thread's frames (RtlCaptureStackBackTrace) before anything is unwound.
// - Linux with libstdc++: this library defines __cxa_throw, which takes the place of the C++ library's
//   in the executable (and, through the dynamic linker, for the throws inside the library), records the
//   frames (backtrace) and hands over to the next definition (the library's or a sanitizer's). This
//   needs a dynamically linked C++ library.
// Each thread keeps the frames of its latest throw together with the thrown object; the guard uses them
// when they belong to the exception it caught and otherwise (an exception from std::rethrow_exception,
// say) falls back to its own stack. Frames are printed one a line, "#3 0x00007FF6A1B2C3D4 name+0x1A2B3",
// where name is the module (and, where the system knows it, the symbol) and the offset is relative to it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::base {

// The guard cuts stack traces at this many bytes.
inline constexpr std::size_t kPanicStackBytes = 32768;

// What the guard reports: the task's tag, the escaped value's text and the stack trace (may be empty).
using PanicHandler =
    std::function<void(std::string_view tag, std::string_view value, std::string_view stack)>;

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
