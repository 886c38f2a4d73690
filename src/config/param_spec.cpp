/*
 * Builds parameter descriptions by moving the arguments into a ParamSpec; a select extends the
 * plain value, and Ranged adds bounds to a finished one.
 */
#include "config/param_spec.h"

#include <utility>

namespace vantrel::config {

ParamSpec ValueParam(std::string name, std::string label, std::string type, bool required,
                     std::optional<ParamValue> def, std::string help) {
  ParamSpec p;
  p.name = std::move(name);
  p.label = std::move(label);
  p.type = std::move(type);
  p.required = required;
  p.default_value = std::move(def);
  p.help = std::move(help);
  return p;
}

ParamSpec SelectParam(std::string name, std::string label, bool required, std::string def,
                      std::vector<std::string> options, std::vector<std::string> labels, std::string help) {
  // The default is set even when def is empty, because the string is wrapped in a ParamValue.
  ParamSpec p = ValueParam(std::move(name), std::move(label), "select", required, ParamValue(std::move(def)),
                           std::move(help));
  p.options = std::move(options);
  p.labels = std::move(labels);
  return p;
}

// Both bounds are overwritten, so leaving out max clears one set earlier.
ParamSpec Ranged(ParamSpec p, std::optional<std::int64_t> min, std::optional<std::int64_t> max) {
  p.min = min;
  p.max = max;
  return p;
}

}  // namespace vantrel::config
