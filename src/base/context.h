// Cancellation, deadlines and request-scoped values for tasks, in the manner of Go's context. A Context
// is a cheap handle to shared state; copies see the same cancellation. Children inherit the parent's
// cancellation, deadline and values. All operations are safe from any thread.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/error.h"

namespace vantrel::base {

class Context {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using Deadline = std::chrono::steady_clock::time_point;
  using CancelFunc = std::function<void()>;
  struct State;

  // The root: never cancelled, no deadline, no values.
  static Context Background();
  // A child cancelled by the returned function (idempotent) or with its parent.
  static std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  // A child that also expires at `deadline` (the earlier of it and the parent's).
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Deadline deadline);
  static std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout);
  // A child carrying `value` under `key` (compared by address).
  static Context WithValue(const Context& parent, const void* key, std::any value);

  // True once cancelled or expired.
  bool Done() const;
  // nullopt while live; then "context canceled" (kCanceled) or "context deadline exceeded"
  // (kDeadlineExceeded), the first cause winning.
  std::optional<Error> Err() const;
  // Blocks until done.
  void Wait() const;
  // Blocks until done or `d` passed; true when done. Use it as a cancellable sleep.
  bool WaitFor(Duration d) const;
  std::optional<Deadline> deadline() const;

  // The value under `key` here or in an ancestor, or nullptr.
  const std::any* Value(const void* key) const;
  template <typename T>
  const T* ValueAs(const void* key) const {
    const std::any* v = Value(key);
    return v ? std::any_cast<T>(v) : nullptr;
  }

  // Calls `fn` once when the context is done (at once, on this thread, if it already is; otherwise on
  // the thread that cancels). Returns an id for RemoveOnDone.
  std::uint64_t OnDone(std::function<void()> fn) const;
  void RemoveOnDone(std::uint64_t id) const;

 private:
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace vantrel::base
