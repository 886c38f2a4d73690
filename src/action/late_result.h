// How an action whose work ends after its run has ended tells how it went: the brightness queue sums the
// changes of many wheel notches and applies them on a thread of its own, so the run only learns that its
// change was queued. A run's context may carry a slot with a callback (the engine puts one in for each
// action when someone listens); an action that takes the callback promises to call it exactly once, from
// any thread, when its work is done. Contexts without a slot give nothing to take.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "base/context.h"
#include "base/error.h"

namespace vantrel::action {

using LateResult = std::function<void(const base::Status&)>;

// One action's callback. Owned by the run that made it (and by whoever took the callback); any thread.
class LateResultSlot {
 public:
  explicit LateResultSlot(LateResult fn) : fn_(std::move(fn)) {}
  // The callback, the first time; empty afterwards.
  LateResult Take();
  // Whether the action took the callback: its result is still to come.
  bool Taken() const;

 private:
  mutable std::mutex mu_;  // guards both fields
  LateResult fn_;
  bool taken_ = false;
};

// A child of `ctx` that carries `slot`.
base::Context WithLateResult(const base::Context& ctx, std::shared_ptr<LateResultSlot> slot);

// The callback of the slot `ctx` carries, taken; empty when it carries none (or it was taken already).
LateResult TakeLateResult(const base::Context& ctx);

}  // namespace vantrel::action
