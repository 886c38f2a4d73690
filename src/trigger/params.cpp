#include "trigger/params.h"

#include <cmath>
#include <limits>

namespace vantrel::trigger {

std::int32_t ReadInt32(const config::Params& params, const std::string& key, std::int32_t fallback) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const auto it = params.find(key);
  if (it == params.end()) {
    return fallback;
  }
  const config::ParamValue& v = it->second;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? static_cast<std::int32_t>(kMax)
                                                : static_cast<std::int32_t>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return static_cast<std::int32_t>(i < kMin ? kMin : (i > kMax ? kMax : i));
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (std::isnan(d)) {
      return fallback;
    }
    if (d <= static_cast<double>(kMin)) {
      return static_cast<std::int32_t>(kMin);
    }
    if (d >= static_cast<double>(kMax)) {
      return static_cast<std::int32_t>(kMax);
    }
    return static_cast<std::int32_t>(d);
  }
  return fallback;
}

}  // namespace vantrel::trigger
