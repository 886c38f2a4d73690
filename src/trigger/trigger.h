// The trigger contract shared by every trigger kind: the Event a trigger hands to its receiver, the
// Trigger interface itself and the descriptor of a kind (Kind: id, display name, parameters from which
// the settings window builds its editors, factory). Instances are owned by whoever created them (the
// runtime's trigger map); Start and Stop of one instance are serialised by the instance's own lock, and the
// emit function is called on the trigger's own thread (the pointer triggers of one kind list share one).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "config/config.h"
#include "config/param_spec.h"

namespace vantrel::trigger {

// Parameters of the emitting trigger that say when it fires rather than what happened (a delay, a key
// to hold): each name with the trigger's value, or nothing when the trigger was made without one. A rule
// is chosen for an event that carries them only when its trigger has the same entries: equal values, or
// no entry where the trigger had none. So the rule of a plain corner and the rule of the same corner
// with "ctrl" each hear only their own trigger. Made once by the trigger; shared by its events.
using Conditions = std::vector<std::pair<std::string, std::optional<config::ParamValue>>>;

// One occurrence of a gesture. Payload values are always strings; the keys depend on the kind ("hotkey";
// "corner" and "screen"; "edge" and "direction").
struct Event {
  std::string type;  // the trigger-type id of the emitting kind
  base::TimePoint timestamp;
  std::map<std::string, std::string> payload;
  std::shared_ptr<const Conditions> conditions;  // null: the kind has none
};

// Called on the trigger's own thread, synchronously, once per occurrence. The receiver copies what it
// keeps; the event lives for the duration of the call. It returns promptly: the pointer triggers of one
// kind list wait for each other's.
using EmitFunc = std::function<void(const Event&)>;

// A trigger kind's instance. Created stopped; Start while started and Stop while stopped do nothing and
// succeed; a stopped instance may be started again. Start derives a child of `ctx` and Stop cancels it;
// once `ctx` is cancelled nothing more is emitted. Stop blocks until the system resources are released.
class Trigger {
 public:
  virtual ~Trigger() = default;
  // The trigger-type id of the kind ("hotkey", "mouse_corner", "mouse_edge_wheel").
  virtual std::string ID() const = 0;
  virtual base::Status Start(const base::Context& ctx, EmitFunc emit) = 0;
  virtual base::Status Stop() = 0;
};

// One parameter of a trigger kind, as the settings window shows it (the same record as an action's).
using ParamSchema = config::ParamSpec;

// Makes a new, stopped trigger from a parameter map, or refuses the parameters. It checks and converts
// them once, so that a running trigger never meets a bad parameter.
using Factory = std::function<base::Result<std::unique_ptr<Trigger>>(const config::Params& params)>;

// Everything the program knows of a trigger kind before it makes one. Each kind defines its descriptor
// in its own file; the built-in list (trigger/builtins.cpp) gathers them. Plain value.
struct Kind {
  std::string id;                   // as stored in the configuration ("mouse_corner")
  std::string name;                 // the settings window's text ("鼠标进入屏幕角落")
  std::vector<ParamSchema> params;  // in editor order
  Factory make;
};

}  // namespace vantrel::trigger
