// The two notification switches that every action raising a desktop notification obeys: the rule's own
// switch, carried in the run's context, and the global toast switch (on at start; the notification
// feature stores the configuration's global "notify" into it whenever a configuration is applied). All
// functions are lock-free and safe from any thread.
#pragma once

#include "base/context.h"

namespace vantrel::action {

// A child of `ctx` that carries the rule's notification switch.
base::Context WithRuleNotify(const base::Context& ctx, bool notify);

// The switch stored by WithRuleNotify in `ctx` or an ancestor; true when there is none.
bool RuleNotify(const base::Context& ctx);

// The global toast switch. Stored by the program's toasts (Toasts::SetEnabled); read without a lock.
bool ToastSwitch();
void StoreToastSwitch(bool on);

// True only when the global toast switch is on and RuleNotify(ctx) is true. The switch is read first;
// when it is off the context is not consulted.
bool NotificationsAllowed(const base::Context& ctx);

}  // namespace vantrel::action
