// Background tasks and their guard. Every background task body runs through RunGuarded: an exception
// that escapes the body is caught on the way out, handed to the panic handler with the task's tag, its
// text and a stack trace, and the task ends; the process goes on. Any thread.
//
// The stack trace is the one of the throw where it can be had (base/throw_site.h says how and where
// not), else the one of the catch site. The catch clauses that name a caught failure live here once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/stack_trace.h"

namespace vantrel::base {

// What the guard reports: the task's tag, the escaped value's text and the stack trace (may be empty).
using PanicHandler =
    std::function<void(std::string_view tag, std::string_view value, std::string_view stack)>;

// Replaces the process-wide handler (nullptr restores the default, which writes one line to standard
// error). Set once at start,
// before tasks run.
void SetPanicHandler(PanicHandler handler);

// Only inside a catch block: the text of the exception being handled. what() of a std::exception, a
// thrown std::string or C string as it is, "exception of type <T>" for other types where the C++
// library can name them, else "unknown exception".
std::string CurrentExceptionText();

// Only inside a catch block: that text and the stack trace of the throw (of the catch site where the
// throw's own cannot be had), cut at `max_stack_bytes`.
struct CaughtException {
  std::string value;
  std::string stack;
};
CaughtException CatchCurrent(std::size_t max_stack_bytes = kPanicStackBytes);

// Runs on the task's own thread at the start of every guarded task, before the body (the crash guard
// prepares the thread for its handler there). Set once at start, before tasks run; nullptr removes it.
using TaskStartHook = void (*)();
void SetTaskStartHook(TaskStartHook hook);
// Runs the hook on the calling thread: for threads that the program starts outside RunGuarded (the
// pinned COM task), at their start.
void RunTaskStartHook();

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
