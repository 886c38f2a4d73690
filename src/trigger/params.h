// Readers for the numeric parameters of the trigger kinds ("threshold_px"), and the description of the
// pointer kinds' shared "threshold_px". Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/limits.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

// A number held as an integer or as floating point (as read from the file), truncated toward zero and
// saturated to the 32-bit range; a missing entry, NaN or a value of any other type gives `fallback`.
std::int32_t ReadInt32(const config::Params& params, const std::string& key, std::int32_t fallback);

// "threshold_px" with its fallback 32. Not range-checked: a negative value makes an empty zone.
inline std::int32_t ThresholdPx(const config::Params& params) {
  return ReadInt32(params, "threshold_px", config::kDefaultThresholdPx);
}

// "threshold_px" of the pointer kinds, with its default.
ParamSchema ThresholdParam(std::string help);

}  // namespace vantrel::trigger
