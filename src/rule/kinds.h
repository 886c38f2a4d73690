// The trigger and action kinds the program knows, as one pair for those that list, describe or make
// them (the settings window, the activity page's words). Both registries belong to the program's
// composition root (app/program.h) or to a test, and outlive every holder of this record; both are set
// wherever one is used. Read-only; any thread.
#pragma once

#include "action/registry.h"
#include "trigger/registry.h"

namespace vantrel::rule {

struct Kinds {
  const trigger::Registry* triggers = nullptr;
  const action::Registry* actions = nullptr;
};

}  // namespace vantrel::rule
