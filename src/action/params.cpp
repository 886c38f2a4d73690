#include "action/params.h"

#include <cmath>
#include <limits>

namespace vantrel::action {

std::int64_t GetInt(const config::Params& params, const std::string& key) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const auto it = params.find(key);
  if (it == params.end()) {
    return 0;
  }
  const config::ParamValue& v = it->second;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (std::isnan(d)) {
      return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (d >= 9223372036854775808.0) {
      return kMax;
    }
    if (d <= static_cast<double>(kMin)) {
      return kMin;
    }
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

std::string GetString(const config::Params& params, const std::string& key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->second.is_string()) {
    return {};
  }
  return it->second.get<std::string>();
}

bool GetBool(const config::Params& params, const std::string& key) {
  const auto it = params.find(key);
  return it != params.end() && it->second.is_boolean() && it->second.get<bool>();
}

}  // namespace vantrel::action
