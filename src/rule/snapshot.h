// The rule snapshot: the valid rules of one configuration in the order in which events try them, built
// once and never changed, and the trigger key that tells whether two rules use the same trigger. Built
// on the runtime's apply path; a snapshot is immutable and may be read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/action.h"
#include "base/error.h"
#include "config/config.h"
#include "trigger/registry.h"

namespace vantrel::rule {

// Makes the action of an action type, or fails ("unknown action type %q" from the registry).
using NewActionFunc = std::function<base::Result<std::shared_ptr<action::Action>>(const std::string& type)>;

struct Snapshot {
  // The valid rules, enabled or not, by priority (higher first), ties in file order. They point into
  // `Source`, which the snapshot keeps alive and which nobody modifies.
  std::vector<const config::Rule*> rules;
  // How many rules of the configuration failed validation.
  int bad_count = 0;
  // The configuration's global "enabled".
  bool global_enabled = false;
  std::shared_ptr<const config::Config> source;
};

// Validates every rule of `cfg` (file order) against the trigger kinds of `triggers` and sorts the valid
// ones. `new_action` makes the actions for the check (the action registry's New). Never fails: problems only
// raise BadCount, also an exception from an action factory or its Validate, which the task guard records (tag
// "rule.BuildSnapshot") before the rule is counted as bad. A null configuration gives an empty snapshot
// with the switch off.
std::shared_ptr<const Snapshot> BuildSnapshot(std::shared_ptr<const config::Config> cfg,
                                              const trigger::Registry& triggers,
                                              const NewActionFunc& new_action);

// The reason why `rule` is not valid, or nothing. Checks in order: id, trigger type known, actions
// present, no conditions, fullscreen value, then each action made and validated in turn.
std::optional<base::Error> ValidateRule(const config::Rule& rule, const trigger::Registry& triggers,
                                        const NewActionFunc& new_action);

// "<type>|<compact JSON of params>", keys in byte order and numbers in their shortest form, so equal
// parameters give equal keys whatever their order in the file or their number form. Parameters that
// JSON cannot hold (NaN, infinities, anywhere in the map) leave only "<type>|", as any encoding failure.
std::string TriggerKey(std::string_view type, const config::Params& params);

}  // namespace vantrel::rule
