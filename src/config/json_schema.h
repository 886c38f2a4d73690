// The JSON Schema (draft 2020-12) of "config.json", so that an editor checks and completes the file:
// the file's own shape (version, global section, rules) and, for every trigger and action kind the
// program knows, its parameters with their types, choices, bounds, defaults and Chinese descriptions.
// Made from the kinds' own descriptors every time, never kept as a file of its own, so it says what the
// program reads. Pure function; any thread.
#pragma once

#include <string>
#include <vector>

#include "config/param_spec.h"

namespace vantrel::config {

// What the schema needs of a trigger or action kind.
struct KindSchema {
  std::string id;    // "mouse_corner", "volume_up"
  std::string name;  // the settings window's text, "鼠标进入屏幕角落"
  std::vector<ParamSpec> params;
};

// The schema as a JSON document, two-space indented, without a final line end. The kinds are listed in
// the order given. A trigger's parameters stand beside its "type"; an action's are under "params".
std::string ConfigJsonSchema(const std::vector<KindSchema>& triggers, const std::vector<KindSchema>& actions);

}  // namespace vantrel::config
