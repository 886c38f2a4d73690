#include "config/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/text.h"
#include "config/json_tree.h"

namespace vantrel::config {

namespace {

using base::Error;
using base::Status;
using Node = JsonNode;
using Kind = JsonNode::Kind;

std::string child(const std::string& where, std::string_view key) {
  if (where.empty()) {
    return std::string(key);
  }
  std::string out = where;
  out += '.';
  out += key;
  return out;
}

std::string index(const std::string& where, std::size_t i) { return where + "[" + std::to_string(i) + "]"; }

std::string kindOf(const Node& v) {
  switch (v.kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      return "number " + std::to_string(v.int_value);
    case Kind::kUint:
      return "number " + std::to_string(v.uint_value);
    case Kind::kFloat:
      return "number " + v.text;
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

Error typeError(const Node& v, const std::string& where, std::string_view want) {
  if (where.empty()) {
    return Error(base::Format("json: cannot unmarshal %s into value of type %s", {kindOf(v), want}));
  }
  return Error(base::Format("json: cannot unmarshal %s into field %s of type %s", {kindOf(v), where, want}));
}

bool is(std::string_view key, std::string_view name) { return base::EqualFoldAscii(key, name); }

// Scalars: null leaves the field as it is, any other wrong type is an error.
Status decodeInt(const Node& v, const std::string& where, std::int64_t* out) {
  switch (v.kind) {
    case Kind::kNull:
      return {};
    case Kind::kInt:
      *out = v.int_value;
      return {};
    case Kind::kUint:
      if (v.uint_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        *out = static_cast<std::int64_t>(v.uint_value);
        return {};
      }
      break;
    default:
      break;
  }
  return typeError(v, where, "integer");
}

Status decodeBool(const Node& v, const std::string& where, bool* out) {
  if (v.IsNull()) {
    return {};
  }
  if (v.kind != Kind::kBool) {
    return typeError(v, where, "bool");
  }
  *out = v.boolean;
  return {};
}

Status decodeString(const Node& v, const std::string& where, std::string* out) {
  if (v.IsNull()) {
    return {};
  }
  if (v.kind != Kind::kString) {
    return typeError(v, where, "string");
  }
  *out = v.text;
  return {};
}

// Walks the members of a record object in document order. Null leaves the record as it is.
template <typename Fn>
Status decodeObject(const Node& v, const std::string& where, std::string_view type, Fn&& member) {
  if (v.IsNull()) {
    return {};
  }
  if (!v.IsObject()) {
    return typeError(v, where, type);
  }
  for (const Node& m : v.children) {
    VT_TRY(member(m.key, m, child(where, m.key)));
  }
  return {};
}

// A list of records: null makes it absent, an array replaces it.
template <typename List, typename Fn>
Status decodeList(const Node& v, const std::string& where, std::string_view type, List* out, Fn&& element) {
  if (v.IsNull()) {
    *out = List{};
    return {};
  }
  if (!v.IsArray()) {
    return typeError(v, where, type);
  }
  List list;
  list.reserve(v.children.size());
  for (std::size_t i = 0; i < v.children.size(); ++i) {
    list.emplace_back();
    VT_TRY(element(v.children[i], index(where, i), &list.back()));
  }
  *out = std::move(list);
  return {};
}

template <typename T, typename Fn>
Status decodeNullableList(const Node& v, const std::string& where, std::string_view type,
                          Nullable<std::vector<T>>* out, Fn&& element) {
  std::vector<T> list;
  VT_TRY(decodeList(v, where, type, &list, element));
  *out = Nullable<std::vector<T>>(std::move(list), !v.IsNull());
  return {};
}

// A parameter value as read: numbers become doubles, whatever their written form. Of two members of
// one name the later wins.
Status toParam(const Node& v, const std::string& where, ParamValue* out) {
  switch (v.kind) {
    case Kind::kNull:
      *out = nullptr;
      return {};
    case Kind::kBool:
      *out = v.boolean;
      return {};
    case Kind::kString:
      *out = v.text;
      return {};
    case Kind::kInt:
      *out = static_cast<double>(v.int_value);
      return {};
    case Kind::kUint:
      *out = static_cast<double>(v.uint_value);
      return {};
    case Kind::kFloat:
      if (!std::isfinite(v.float_value)) {
        return Error(base::Format("json: number out of range in field %s", {where}));
      }
      *out = v.float_value;
      return {};
    case Kind::kArray: {
      ParamValue list = ParamValue::array();
      auto& elements = list.get_ref<ParamValue::array_t&>();
      elements.reserve(v.children.size());
      for (std::size_t i = 0; i < v.children.size(); ++i) {
        VT_TRY(toParam(v.children[i], index(where, i), &elements.emplace_back()));
      }
      *out = std::move(list);
      return {};
    }
    case Kind::kObject: {
      ParamValue object = ParamValue::object();
      auto& members = object.get_ref<ParamValue::object_t&>();
      for (const Node& m : v.children) {
        ParamValue element;
        VT_TRY(toParam(m, child(where, m.key), &element));
        members[m.key] = std::move(element);
      }
      *out = std::move(object);
      return {};
    }
  }
  return typeError(v, where, "parameter value");
}

Status decodeParams(const Node& v, const std::string& where, Nullable<Params>* out) {
  if (v.IsNull()) {
    *out = Nullable<Params>{};
    return {};
  }
  if (!v.IsObject()) {
    return typeError(v, where, "object");
  }
  Params params;
  for (const Node& m : v.children) {
    ParamValue value;
    VT_TRY(toParam(m, child(where, m.key), &value));
    params[m.key] = std::move(value);
  }
  *out = Nullable<Params>(std::move(params), true);
  return {};
}

Status decodeTrigger(const Node& v, const std::string& where, TriggerConfig* out) {
  *out = TriggerConfig{};
  if (v.IsNull()) {
    return {};
  }
  if (!v.IsObject()) {
    return typeError(v, where, "object");
  }
  for (const Node& m : v.children) {
    // Only the exact spelling names the kind; "Type" and every other member are parameters.
    if (m.key == "type") {
      VT_TRY(decodeString(m, child(where, "type"), &out->Type));
      continue;
    }
    ParamValue value;
    VT_TRY(toParam(m, child(where, m.key), &value));
    out->Params[m.key] = std::move(value);
  }
  return {};
}

Status decodeAction(const Node& v, const std::string& where, ActionConfig* out) {
  return decodeObject(v, where, "ActionConfig",
                      [&](const std::string& key, const Node& m, const std::string& at) {
                        if (is(key, "type")) {
                          return decodeString(m, at, &out->Type);
                        }
                        if (is(key, "params")) {
                          return decodeParams(m, at, &out->Params);
                        }
                        return Status{};
                      });
}

Status decodeRule(const Node& v, const std::string& where, Rule* out) {
  return decodeObject(v, where, "Rule", [&](const std::string& key, const Node& m, const std::string& at) {
    if (is(key, "id")) {
      return decodeString(m, at, &out->ID);
    }
    if (is(key, "name")) {
      return decodeString(m, at, &out->Name);
    }
    if (is(key, "enabled")) {
      return decodeBool(m, at, &out->Enabled);
    }
    if (is(key, "notify")) {
      return decodeBool(m, at, &out->Notify);
    }
    if (is(key, "priority")) {
      return decodeInt(m, at, &out->Priority);
    }
    if (is(key, "trigger")) {
      return decodeTrigger(m, at, &out->Trigger);
    }
    if (is(key, "conditions")) {
      return decodeList(m, at, "list", &out->Conditions, decodeAction);
    }
    if (is(key, "actions")) {
      return decodeNullableList(m, at, "list", &out->Actions, decodeAction);
    }
    if (is(key, "cooldown_ms")) {
      return decodeInt(m, at, &out->CooldownMs);
    }
    if (is(key, "fullscreen")) {
      return decodeString(m, at, &out->Fullscreen);
    }
    return Status{};
  });
}

Status decodeOSD(const Node& v, const std::string& where, OSDConfig* out) {
  return decodeObject(v, where, "OSDConfig",
                      [&](const std::string& key, const Node& m, const std::string& at) {
                        if (is(key, "position")) {
                          return decodeString(m, at, &out->Position);
                        }
                        if (is(key, "margin")) {
                          return decodeInt(m, at, &out->Margin);
                        }
                        return Status{};
                      });
}

Status decodeGlobal(const Node& v, const std::string& where, GlobalConfig* out) {
  return decodeObject(v, where, "GlobalConfig",
                      [&](const std::string& key, const Node& m, const std::string& at) {
                        if (is(key, "enabled")) {
                          return decodeBool(m, at, &out->Enabled);
                        }
                        if (is(key, "notify")) {
                          return decodeBool(m, at, &out->Notify);
                        }
                        if (is(key, "theme")) {
                          return decodeString(m, at, &out->Theme);
                        }
                        if (is(key, "log_level")) {
                          return decodeString(m, at, &out->LogLevel);
                        }
                        if (is(key, "osd")) {
                          return decodeOSD(m, at, &out->OSD);
                        }
                        return Status{};
                      });
}

Status decodeConfig(const Node& v, Config* out) {
  return decodeObject(v, "", "Config", [&](const std::string& key, const Node& m, const std::string& at) {
    if (is(key, "version")) {
      return decodeInt(m, at, &out->Version);
    }
    if (is(key, "global")) {
      return decodeGlobal(m, at, &out->Global);
    }
    if (is(key, "rules")) {
      return decodeNullableList(m, at, "list", &out->Rules, decodeRule);
    }
    return Status{};
  });
}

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

base::Result<Config> UnmarshalConfig(std::string_view text) {
  VT_ASSIGN_OR_RETURN(const Node doc, ParseJsonTree(text, kMaxJsonDepth));
  Config c;
  VT_TRY(decodeConfig(doc, &c));
  return c;
}

base::Result<std::string> MarshalConfig(const Config& c) {
  VT_TRY(checkConfig(c));
  base::JsonWriter w(true);
  writeConfig(w, c);
  return w.Take();
}

base::Result<TriggerConfig> UnmarshalTrigger(std::string_view text) {
  VT_ASSIGN_OR_RETURN(const Node doc, ParseJsonTree(text, kMaxJsonDepth));
  TriggerConfig t;
  VT_TRY(decodeTrigger(doc, "", &t));
  return t;
}

base::Result<std::string> MarshalTrigger(const TriggerConfig& t, bool indent) {
  VT_TRY(CheckParams(t.Params));
  base::JsonWriter w(indent);
  WriteTrigger(w, t);
  return w.Take();
}

}  // namespace vantrel::config
