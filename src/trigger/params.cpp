/*
 * Reads loosely typed trigger parameters into plain values and builds the descriptions of the
 * shared ones. Missing or mistyped entries quietly give a fallback; only modifier text that does
 * not parse is an error. ConditionsOf instead keeps the entries as stored, without interpreting
 * them.
 */
#include "trigger/params.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "trigger/modifiers.h"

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
  // Clamps in 64 bits before narrowing: 3000000000 becomes 2147483647 rather than a negative
  // number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(*v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool ReadFlag(const config::Params& params, const std::string& key) {
  const auto it = params.find(key);
  // The type test must precede get, which would throw on some other types; the text "true" reads
  // as false.
  return it != params.end() && it->second.is_boolean() && it->second.get<bool>();
}

base::Result<PointerGates> ReadPointerGates(const config::Params& params, const char* kind) {
  PointerGates gates;
  if (const auto m = params.find("modifiers"); m != params.end() && m->second.is_string()) {
    base::Result<std::uint32_t> mods = ParseModifiers(m->second.get_ref<const std::string&>());
    if (!mods.ok()) {
      // The text names the trigger kind, while the identity is the same for every kind, so callers
      // need not parse the message.
      return base::Error(std::string(kind) + ": " + mods.error().message(), &kModifiersInvalid);
    }
    gates.modifiers = *mods;
  }
  gates.ignore_buttons = ReadFlag(params, "ignore_when_button_down");
  return gates;
}

ParamSchema ModifiersParam(std::string help) {
  return config::ValueParam("modifiers", "需按住的修饰键", "string", false, std::nullopt, std::move(help));
}

ParamSchema IgnoreButtonsParam(std::string label, std::string help) {
  return config::ValueParam("ignore_when_button_down", std::move(label), "bool", false, std::nullopt,
                            std::move(help));
}

std::shared_ptr<const Conditions> ConditionsOf(const config::Params& params, std::vector<std::string> names) {
  Conditions out;
  for (std::string& name : names) {
    const auto it = params.find(name);
    // The lookup comes before the move, which empties the name. An absent entry keeps its place
    // without a value, so it stays distinct from a stored false.
    out.emplace_back(std::move(name),
                     it != params.end() ? std::optional<config::ParamValue>(it->second) : std::nullopt);
  }
  return std::make_shared<const Conditions>(std::move(out));
}

ParamSchema ThresholdParam(std::string help) {
  // Shares its default with ThresholdPx, so the described value and the one used agree.
  return config::ValueParam("threshold_px", "触发阈值(像素)", "int", false, config::kDefaultThresholdPx,
                            std::move(help));
}

}  // namespace vantrel::trigger
