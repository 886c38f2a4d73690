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

ParamSchema ThresholdParam(std::string help) {
  return config::ValueParam("threshold_px", "触发阈值(像素)", "int", false, config::kDefaultThresholdPx,
                            std::move(help));
}

}  // namespace vantrel::trigger
