/*
 * Turns configuration records into JSON text and back. Writing runs in two passes: the Check
 * functions walk every parameter value first, and only then do the Write functions emit the
 * members, so a refused value leaves no partial text. Reading is handed to ReadConfig and
 * ReadTrigger, and a record is returned only when they succeed. Only parameters need the check, as
 * the other fields are plain strings, integers and booleans.
 */
#include "config/json.h"

#include <cmath>
#include <utility>

#include "base/text.h"
#include "config/json_read.h"

namespace vantrel::config {

namespace {

using base::Error;
using base::Status;

// Writing refuses what JSON cannot hold instead of producing a file that cannot be read back.
Status CheckValue(const ParamValue& v) {
  switch (v.type()) {
    case ParamValue::value_t::number_float:
      // JSON has no notation for NaN or infinity.
      if (!std::isfinite(v.get<double>())) {
        return Error(base::Format("json: unsupported value: %v", {v.get<double>()}));
      }
      return {};
    case ParamValue::value_t::array:
    case ParamValue::value_t::object:
      // Goes down through nested arrays and objects, so a NaN inside a list within an object is
      // found too. For an object the loop visits the member values, not the keys.
      for (const auto& element : v) {
        VT_TRY(CheckValue(element));
      }
      return {};
    case ParamValue::value_t::binary:
    case ParamValue::value_t::discarded:
      return Error("json: unsupported type: binary");
    default:
      return {};
  }
}

// Covers the three places where free-form values can occur: triggers, conditions and actions. A
// new field holding parameters must be added here as well, or its values reach the writer
// unchecked.
Status CheckConfig(const Config& c) {
  for (const Rule& r : c.rules) {
    VT_TRY(CheckParams(r.trigger.params));
    for (const ConditionConfig& cond : r.conditions) {
      VT_TRY(CheckParams(cond.params));
    }
    for (const ActionConfig& a : r.actions) {
      VT_TRY(CheckParams(a.params));
    }
  }
  return {};
}

void WriteParams(base::JsonWriter& w, const Nullable<Params>& params) {
  // A null map must end here with one value, because the caller has already written the "params"
  // key.
  if (params.IsNull()) {
    w.Null();
    return;
  }
  w.BeginObject();
  for (const auto& [key, value] : params) {
    w.Key(key);
    w.Value(value);
  }
  w.EndObject();
}

void WriteAction(base::JsonWriter& w, const ActionConfig& a) {
  w.BeginObject();
  w.Key("type");
  w.String(a.type);
  w.Key("params");
  WriteParams(w, a.params);
  w.EndObject();
}

// An empty list gives []; callers that want null or no member at all decide that before calling.
template <typename List, typename Fn>
void WriteList(base::JsonWriter& w, const List& list, Fn&& element) {
  w.BeginArray();
  for (const auto& item : list) {
    element(w, item);
  }
  w.EndArray();
}

void WriteRule(base::JsonWriter& w, const Rule& r) {
  w.BeginObject();
  w.Key("id");
  w.String(r.id);
  w.Key("name");
  w.String(r.name);
  w.Key("enabled");
  w.Bool(r.enabled);
  w.Key("notify");
  w.Bool(r.notify);
  w.Key("priority");
  w.Int(r.priority);
  w.Key("trigger");
  WriteTrigger(w, r.trigger);
  // The key and its list are skipped together, since a key without a value would break the object.
  // WriteAction serves here too because a condition is the same type as an action.
  if (!r.conditions.empty()) {
    w.Key("conditions");
    WriteList(w, r.conditions, WriteAction);
  }
  w.Key("actions");
  if (r.actions.IsNull()) {
    w.Null();
  } else {
    WriteList(w, r.actions, WriteAction);
  }
  w.Key("cooldown_ms");
  w.Int(r.cooldown_ms);
  if (!r.fullscreen.empty()) {
    w.Key("fullscreen");
    w.String(r.fullscreen);
  }
  w.EndObject();
}

void WriteConfig(base::JsonWriter& w, const Config& c) {
  w.BeginObject();
  w.Key("version");
  w.Int(c.version);
  w.Key("global");
  w.BeginObject();
  w.Key("enabled");
  w.Bool(c.global.enabled);
  w.Key("notify");
  w.Bool(c.global.notify);
  w.Key("theme");
  w.String(c.global.theme);
  w.Key("log_level");
  w.String(c.global.log_level);
  w.Key("osd");
  w.BeginObject();
  w.Key("position");
  w.String(c.global.osd.position);
  w.Key("margin");
  w.Int(c.global.osd.margin);
  w.EndObject();
  w.EndObject();
  w.Key("rules");
  if (c.rules.IsNull()) {
    w.Null();
  } else {
    WriteList(w, c.rules, WriteRule);
  }
  w.EndObject();
}

}  // namespace

// A Nullable map can be passed as well, as it derives from Params; an absent one is simply empty
// and passes.
Status CheckParams(const Params& params) {
  for (const auto& [key, value] : params) {
    VT_TRY(CheckValue(value));
  }
  return {};
}

void WriteTrigger(base::JsonWriter& w, const TriggerConfig& t) {
  // The parameters are already in byte order; "type" goes in at its own place and always carries the
  // kind, even over a parameter of that name.
  constexpr std::string_view kType = "type";
  bool type_written = false;
  auto write_type = [&] {
    w.Key(kType);
    w.String(t.type);
    type_written = true;
  };
  w.BeginObject();
  // With the keys "edge", "type" and "zone", the output order is "edge", "type", "zone", and the
  // middle one holds t.type rather than the parameter's value.
  for (const auto& [key, value] : t.params) {
    if (key == kType) {
      continue;
    }
    // The flag keeps "type" from being written again before each later key.
    if (!type_written && std::string_view(key) > kType) {
      write_type();
    }
    w.Key(key);
    w.Value(value);
  }
  // Reached when no key sorts after "type", as with "corner", "screen" and "threshold_px", or when
  // there are no parameters.
  if (!type_written) {
    write_type();
  }
  w.EndObject();
}

base::Result<Config> UnmarshalConfig(std::string_view text, ReadProblem* problem) {
  Config c;
  VT_TRY(ReadConfig(text, &c, problem));
  return c;
}

base::Result<std::string> MarshalConfig(const Config& c) {
  VT_TRY(CheckConfig(c));
  // The argument is the flag that MarshalTrigger takes as indent, so a whole configuration is
  // always written indented.
  base::JsonWriter w(true);
  WriteConfig(w, c);
  return w.Take();
}

base::Result<TriggerConfig> UnmarshalTrigger(std::string_view text) {
  TriggerConfig t;
  VT_TRY(ReadTrigger(text, &t));
  return t;
}

base::Result<std::string> MarshalTrigger(const TriggerConfig& t, bool indent) {
  // Checks just this trigger's own values, as there are no rules to walk here.
  VT_TRY(CheckParams(t.params));
  base::JsonWriter w(indent);
  WriteTrigger(w, t);
  return w.Take();
}

}  // namespace vantrel::config
