/*
 * Hands a one-shot callback down through a context: WithLateResult stores a shared slot under a
 * private key, and TakeLateResult finds that slot again and empties it under its mutex.
 */
#include "action/late_result.h"

#include <utility>

namespace vantrel::action {
namespace {

// The key is the address of this object, private to this file.
constexpr char kLateResultKey = 0;

}  // namespace

LateResult LateResultSlot::Take() {
  std::lock_guard<std::mutex> lock(mu_);
  if (taken_) {
    return nullptr;
  }
  taken_ = true;
  // taken_ marks the slot as spent, because a moved-from std::function is left in an unspecified
  // state.
  return std::move(fn_);
}

bool LateResultSlot::Taken() const {
  std::lock_guard<std::mutex> lock(mu_);
  return taken_;
}

base::Context WithLateResult(const base::Context& ctx, std::shared_ptr<LateResultSlot> slot) {
  return base::Context::WithValue(ctx, &kLateResultKey, std::move(slot));
}

LateResult TakeLateResult(const base::Context& ctx) {
  const auto* slot = ctx.ValueAs<std::shared_ptr<LateResultSlot>>(&kLateResultKey);
  return slot != nullptr && *slot ? (*slot)->Take() : nullptr;
}

}  // namespace vantrel::action
