#include "config/param_spec.h"

#include <utility>

namespace vantrel::config {

ParamSpec ValueParam(std::string name, std::string label, std::string type, bool required,
                     std::optional<ParamValue> def, std::string help) {
  ParamSpec p;
  p.Name = std::move(name);
  p.Label = std::move(label);
  p.Type = std::move(type);
  p.Required = required;
  p.Default = std::move(def);
  p.Help = std::move(help);
  return p;
}

ParamSpec SelectParam(std::string name, std::string label, bool required, std::string def,
                      std::vector<std::string> options, std::vector<std::string> labels, std::string help) {
  ParamSpec p = ValueParam(std::move(name), std::move(label), "select", required, ParamValue(std::move(def)),
                           std::move(help));
  p.Options = std::move(options);
  p.Labels = std::move(labels);
  return p;
}

}  // namespace vantrel::config
