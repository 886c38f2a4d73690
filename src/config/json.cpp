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
Status checkValue(const ParamValue& v) {
  switch (v.type()) {
    case ParamValue::value_t::number_float:
      if (!std::isfinite(v.get<double>())) {
        return Error(base::Format("json: unsupported value: %v", {v.get<double>()}));
      }
      return {};
    case ParamValue::value_t::array:
    case ParamValue::value_t::object:
      for (const auto& element : v) {
        VT_TRY(checkValue(element));
      }
      return {};
    case ParamValue::value_t::binary:
    case ParamValue::value_t::discarded:
      return Error("json: unsupported type: binary");
    default:
      return {};
  }
}

Status checkConfig(const Config& c) {
  for (const Rule& r : c.Rules) {
    VT_TRY(CheckParams(r.Trigger.Params));
    for (const ConditionConfig& cond : r.Conditions) {
      VT_TRY(CheckParams(cond.Params));
    }
    for (const ActionConfig& a : r.Actions) {
      VT_TRY(CheckParams(a.Params));
    }
  }
  return {};
}

void writeParams(base::JsonWriter& w, const Nullable<Params>& params) {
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

void writeAction(base::JsonWriter& w, const ActionConfig& a) {
  w.BeginObject();
  w.Key("type");
  w.String(a.Type);
  w.Key("params");
  writeParams(w, a.Params);
  w.EndObject();
}

template <typename List, typename Fn>
void writeList(base::JsonWriter& w, const List& list, Fn&& element) {
  w.BeginArray();
  for (const auto& item : list) {
    element(w, item);
  }
  w.EndArray();
}

void writeRule(base::JsonWriter& w, const Rule& r) {
  w.BeginObject();
  w.Key("id");
  w.String(r.ID);
  w.Key("name");
  w.String(r.Name);
  w.Key("enabled");
  w.Bool(r.Enabled);
  w.Key("notify");
  w.Bool(r.Notify);
  w.Key("priority");
  w.Int(r.Priority);
  w.Key("trigger");
  WriteTrigger(w, r.Trigger);
  if (!r.Conditions.empty()) {
    w.Key("conditions");
    writeList(w, r.Conditions, writeAction);
  }
  w.Key("actions");
  if (r.Actions.IsNull()) {
    w.Null();
  } else {
    writeList(w, r.Actions, writeAction);
  }
  w.Key("cooldown_ms");
  w.Int(r.CooldownMs);
  if (!r.Fullscreen.empty()) {
    w.Key("fullscreen");
    w.String(r.Fullscreen);
  }
  w.EndObject();
}

void writeConfig(base::JsonWriter& w, const Config& c) {
  w.BeginObject();
  w.Key("version");
  w.Int(c.Version);
  w.Key("global");
  w.BeginObject();
  w.Key("enabled");
  w.Bool(c.Global.Enabled);
  w.Key("notify");
  w.Bool(c.Global.Notify);
  w.Key("theme");
  w.String(c.Global.Theme);
  w.Key("log_level");
  w.String(c.Global.LogLevel);
  w.Key("osd");
  w.BeginObject();
  w.Key("position");
  w.String(c.Global.OSD.Position);
  w.Key("margin");
  w.Int(c.Global.OSD.Margin);
  w.EndObject();
  w.EndObject();
  w.Key("rules");
  if (c.Rules.IsNull()) {
    w.Null();
  } else {
    writeList(w, c.Rules, writeRule);
  }
  w.EndObject();
}

}  // namespace

Status CheckParams(const Params& params) {
  for (const auto& [key, value] : params) {
    VT_TRY(checkValue(value));
  }
  return {};
}

void WriteTrigger(base::JsonWriter& w, const TriggerConfig& t) {
  // The parameters are already in byte order; "type" goes in at its own place and always carries the
  // kind, even over a parameter of that name.
  constexpr std::string_view kType = "type";
  bool type_written = false;
  auto writeType = [&] {
    w.Key(kType);
    w.String(t.Type);
    type_written = true;
  };
  w.BeginObject();
  for (const auto& [key, value] : t.Params) {
    if (key == kType) {
      continue;
    }
    if (!type_written && std::string_view(key) > kType) {
      writeType();
    }
    w.Key(key);
    w.Value(value);
  }
  if (!type_written) {
    writeType();
  }
  w.EndObject();
}

base::Result<Config> UnmarshalConfig(std::string_view text, ReadProblem* problem) {
  Config c;
  VT_TRY(ReadConfig(text, &c, problem));
  return c;
}

base::Result<std::string> MarshalConfig(const Config& c) {
  VT_TRY(checkConfig(c));
  base::JsonWriter w(true);
  writeConfig(w, c);
  return w.Take();
}

base::Result<TriggerConfig> UnmarshalTrigger(std::string_view text) {
  TriggerConfig t;
  VT_TRY(ReadTrigger(text, &t));
  return t;
}

base::Result<std::string> MarshalTrigger(const TriggerConfig& t, bool indent) {
  VT_TRY(CheckParams(t.Params));
  base::JsonWriter w(indent);
  WriteTrigger(w, t);
  return w.Take();
}

}  // namespace vantrel::config
