// Readers for the numeric parameters of the trigger kinds ("threshold_px"), and the description of the
// pointer kinds' shared "threshold_px". Pure functions; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/limits.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

// A number held as an integer or as floating point (as read from the file), truncated toward zero and
// saturated to the 32-bit range; a missing entry, NaN or a value of any other type gives `fallback`.
std::int32_t ReadInt32(const config::Params& params, const std::string& key, std::int32_t fallback);

// A boolean entry; a missing entry or a value of any other type is false.
bool ReadFlag(const config::Params& params, const std::string& key);

// "threshold_px" with its fallback 32. Not range-checked: a negative value makes an empty zone.
inline std::int32_t ThresholdPx(const config::Params& params) {
  return ReadInt32(params, "threshold_px", config::kDefaultThresholdPx);
}

// "threshold_px" of the pointer kinds, with its default.
ParamSchema ThresholdParam(std::string help);

// What the pointer kinds share beyond the threshold: "modifiers", the keys to hold (text such as
// "ctrl+alt"; none when missing, empty or not a text), and "ignore_when_button_down" (ReadFlag). The
// descriptions have no default, so a new rule stores neither and behaves as before.
struct PointerGates {
  std::uint32_t modifiers = 0;  // trigger/modifiers.h flags
  bool ignore_buttons = false;
};
// Errors: "<kind>: modifiers: unknown key %q in %q" (kModifiersInvalid).
base::Result<PointerGates> ReadPointerGates(const config::Params& params, const char* kind);
ParamSchema ModifiersParam(std::string help);
ParamSchema IgnoreButtonsParam(std::string label, std::string help);
// The trigger's own entries (or none) of `names`, for its events (Conditions).
std::shared_ptr<const Conditions> ConditionsOf(const config::Params& params, std::vector<std::string> names);

}  // namespace vantrel::trigger
