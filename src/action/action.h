// The action contract shared by every action kind: the Action interface and the descriptor of a kind
// (Kind: id, display name, the parameters from which the settings window builds its editors, factory).
// Instances are handed out by the registry (action/registry.h) as shared pointers: most kinds make a new
// object per call, a kind with shared state hands out one process-wide object. Several instances of a kind,
// and one shared instance, may execute at the same time on different threads; each kind protects its own
// state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "config/param_spec.h"

namespace vantrel::action {

// One parameter of an action kind, as the settings window shows it (the same record as a trigger's).
using ParamSpec = config::ParamSpec;

// One step of a rule's action chain. The parameter map is the action's `Params` from the configuration,
// passed anew to every call (an absent map reads as empty); actions only read it. The context carries
// the run's deadline and the rule's notification switch (action/notify.h).
class Action {
 public:
  virtual ~Action() = default;
  virtual base::Status Execute(const base::Context& ctx, const config::Params& params) = 0;
  // Absent when the parameters are acceptable.
  virtual base::Status Validate(const config::Params& params) const = 0;
};

// Makes the action of one kind: a new object, or the kind's one shared object.
using Factory = std::function<std::shared_ptr<Action>()>;

// Everything the program knows of an action kind before it makes one. Each kind defines its descriptor
// in its own file; the built-in list (action/builtins.cpp) gathers them. Plain value.
struct Kind {
  std::string id;                 // as stored in the configuration ("volume_up")
  std::string name;               // the settings window's text ("音量增大")
  std::vector<ParamSpec> params;  // in editor order
  Factory make;
};

}  // namespace vantrel::action
