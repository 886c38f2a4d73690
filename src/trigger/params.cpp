#include "trigger/params.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vantrel::trigger {

std::int32_t ReadInt32(const config::Params& params, const std::string& key, std::int32_t fallback) {
  const auto it = params.find(key);
  if (it == params.end()) {
    return fallback;
  }
  const std::optional<std::int64_t> v = config::NumberAsInt(it->second);
  if (!v) {
    return fallback;
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(*v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

ParamSchema ValueParam(std::string name, std::string label, std::string type, bool required,
                       config::ParamValue def, std::string help) {
  ParamSchema p;
  p.Name = std::move(name);
  p.Label = std::move(label);
  p.Type = std::move(type);
  p.Required = required;
  p.Default = std::move(def);
  p.Help = std::move(help);
  return p;
}

ParamSchema SelectParam(std::string name, std::string label, bool required, std::string def,
                        std::vector<std::string> options, std::vector<std::string> labels, std::string help) {
  ParamSchema p =
      ValueParam(std::move(name), std::move(label), "select", required, std::move(def), std::move(help));
  p.Options = std::move(options);
  p.Labels = std::move(labels);
  return p;
}

ParamSchema ThresholdParam(std::string help) {
  return ValueParam("threshold_px", "触发阈值(像素)", "int", false, kDefaultThresholdPx, std::move(help));
}

}  // namespace vantrel::trigger
