// Readers for the numeric parameters of the trigger kinds ("threshold_px"), and the builders of the
// parameter descriptions the kinds' descriptors list. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

inline constexpr std::int32_t kDefaultThresholdPx = 32;

// A number held as an integer or as floating point (as read from the file), truncated toward zero and
// saturated to the 32-bit range; a missing entry, NaN or a value of any other type gives `fallback`.
std::int32_t ReadInt32(const config::Params& params, const std::string& key, std::int32_t fallback);

// "threshold_px" with its fallback 32. Not range-checked: a negative value makes an empty zone.
inline std::int32_t ThresholdPx(const config::Params& params) {
  return ReadInt32(params, "threshold_px", kDefaultThresholdPx);
}

// One parameter of a kind's editor: a free value of `type` ("int", "string").
ParamSchema ValueParam(std::string name, std::string label, std::string type, bool required,
                       config::ParamValue def, std::string help);

// A "select" parameter storing one of `options`, shown as the matching `labels`.
ParamSchema SelectParam(std::string name, std::string label, bool required, std::string def,
                        std::vector<std::string> options, std::vector<std::string> labels, std::string help);

// "threshold_px" of the pointer kinds, with its default.
ParamSchema ThresholdParam(std::string help);

}  // namespace vantrel::trigger
