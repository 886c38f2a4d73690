// The configuration records, their JSON form in "config.json", the built-in defaults and the checks and
// repairs of the global section. Records are plain values owned by whoever loaded or built them; once
// handed to the runtime a Config is not modified any more.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "config/limits.h"

namespace vantrel::config {

inline constexpr int kCurrentVersion = 5;

// A parameter value: any JSON value as read. Numbers from the file are floating point; numbers the
// program places itself are integers. Readers of numeric parameters accept both.
using ParamValue = nlohmann::json;
// Parameter maps are unordered in meaning; std::map keeps them in the byte order they are written in.
using Params = std::map<std::string, ParamValue>;

// A numeric parameter as a whole number: integers as they are, floating-point numbers cut toward zero,
// both saturating at the int64 limits; nullopt for NaN and for anything that is not a number. The one
// conversion behind every reader of numeric parameters.
std::optional<std::int64_t> NumberAsInt(const ParamValue& v);

// A list or map that remembers whether it was present: JSON null (or a missing member) reads as absent
// and an absent, empty container is written as null; a present empty one as [] or {}. Anything added to
// it makes it non-empty and so written as a value.
template <typename C>
struct Nullable : C {
  using C::C;
  Nullable() = default;
  Nullable(C c, bool is_present) : C(std::move(c)), present(is_present) {}  // NOLINT
  bool present = false;
  bool IsNull() const { return !present && this->empty(); }

  // Equal contents and the same null-ness.
  friend bool operator==(const Nullable& a, const Nullable& b) {
    return static_cast<const C&>(a) == static_cast<const C&>(b) && a.IsNull() == b.IsNull();
  }
};

struct OSDConfig {
  std::string position;
  std::int64_t margin = 0;

  bool OSDPositionValid() const;
  bool OSDMarginValid() const;

  bool operator==(const OSDConfig&) const = default;
};

struct GlobalConfig {
  bool enabled = false;
  bool notify = false;
  std::string theme;
  std::string log_level;
  OSDConfig osd;

  bool operator==(const GlobalConfig&) const = default;
};

struct TriggerConfig {
  std::string type;
  config::Params params;  // always present after reading; written flattened beside "type"

  bool operator==(const TriggerConfig&) const = default;
};

struct ActionConfig {
  std::string type;
  Nullable<config::Params> params;  // absent is written as null, present and empty as {}

  bool operator==(const ActionConfig&) const = default;
};

using ConditionConfig = ActionConfig;

struct Rule {
  std::string id;
  std::string name;
  bool enabled = false;
  bool notify = false;
  std::int64_t priority = 0;
  TriggerConfig trigger;
  std::vector<ConditionConfig> conditions;  // left out of the file when empty
  Nullable<std::vector<ActionConfig>> actions;
  std::int64_t cooldown_ms = 0;
  std::string fullscreen;  // left out of the file when empty

  bool operator==(const Rule&) const = default;
};

struct Config {
  std::int64_t version = 0;
  GlobalConfig global;
  Nullable<std::vector<Rule>> rules;

  // Problems of the global section as user-facing texts; empty when all is well.
  std::vector<std::string> Validate() const;
  // Repairs the global section in place; returns how many out-of-range values it changed.
  int Normalize();

  bool operator==(const Config&) const = default;
};

// A new configuration with the built-in defaults; every call returns fresh records.
Config Default();

// One of the two default brightness rules at the bottom edge; `direction` is "up" or "down". The
// upgrade from version 1 appends the same two rules.
Rule DefaultBrightnessRule(std::string_view direction);

}  // namespace vantrel::config
