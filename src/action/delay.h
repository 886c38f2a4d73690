// The "delay" action kind: waits a number of milliseconds between two steps of a chain, and returns at
// once with the context's error when the run's context ends first. Stateless; blocks only its own
// rule's task.
#pragma once

#include <memory>

#include "action/action.h"

namespace vantrel::action {

// Identity of Validate's refusal, for the settings window's own words.
inline constexpr base::ErrorKind kDelayNegative{"delay negative"};

// Validate: "delay: ms must be >= 0" (kDelayNegative; a missing "ms" reads as 0). Execute: no error after the
// wait, the context's error ("context canceled", "context deadline exceeded") when it ended first.
std::shared_ptr<Action> NewDelayAction();

// The kind's descriptor ("延迟", one "ms" parameter).
Kind DelayKind();

}  // namespace vantrel::action
