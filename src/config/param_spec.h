// The description of one parameter of a trigger or action kind, from which the settings window builds
// its editor: one record for both (trigger::ParamSchema and action::ParamSpec name it), and the builders
// the kinds' descriptors use. Plain value; pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

namespace vantrel::config {

struct ParamSpec {
  std::string name;   // key in the parameter map
  std::string label;  // editor label
  // "int", "string", "select", "bool", or "hotkey" (a string in the hotkey syntax, which the editor
  // records from the keys pressed).
  std::string type;
  bool required = false;
  // What the editor starts with, and a new rule stores, when there is no value; not a fallback inside
  // the kind (the readers give 0, "" or false for a missing value).
  std::optional<ParamValue> default_value;
  std::vector<std::string> options;  // "select": the values that may be stored
  std::vector<std::string> labels;   // "select": the text of each option
  std::string help;
  // "int": the bounds the kind's check holds the value to, inclusive; absent where it takes any value.
  // Shown to editors of the file (config/json_schema.h), not enforced here.
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
};

// A free value of `type` ("int", "string", "bool", "hotkey"); no default when `def` is empty.
ParamSpec ValueParam(std::string name, std::string label, std::string type, bool required,
                     std::optional<ParamValue> def, std::string help);

// A "select" parameter storing one of `options`, shown as the matching `labels`.
ParamSpec SelectParam(std::string name, std::string label, bool required, std::string def,
                      std::vector<std::string> options, std::vector<std::string> labels, std::string help);

// `p` with the bounds its kind's check holds it to.
ParamSpec Ranged(ParamSpec p, std::optional<std::int64_t> min,
                 std::optional<std::int64_t> max = std::nullopt);

}  // namespace vantrel::config
