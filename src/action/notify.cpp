#include "action/notify.h"

#include <atomic>

namespace vantrel::action {
namespace {

// The key is the address of this object, private to this file.
constexpr char kRuleNotifyKey = 0;

std::atomic<bool> g_toast_switch{true};

}  // namespace

base::Context WithRuleNotify(const base::Context& ctx, bool notify) {
  return base::Context::WithValue(ctx, &kRuleNotifyKey, notify);
}

bool RuleNotify(const base::Context& ctx) {
  const bool* v = ctx.ValueAs<bool>(&kRuleNotifyKey);
  return v == nullptr || *v;
}

bool ToastSwitch() { return g_toast_switch.load(std::memory_order_relaxed); }

void StoreToastSwitch(bool on) { g_toast_switch.store(on, std::memory_order_relaxed); }

bool NotificationsAllowed(const base::Context& ctx) { return ToastSwitch() && RuleNotify(ctx); }

}  // namespace vantrel::action
