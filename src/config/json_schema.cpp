/*
 * Builds the text of a JSON Schema that describes the configuration, from the trigger and action
 * kinds the caller passes in plus fixed descriptions of the other records. ConfigJsonSchema writes
 * the root object and then opens "$defs", into which the definition functions put their named
 * entries. Those entries point at one another by name through Ref, so the order of definitions is
 * free but the names must agree. The helpers share one JsonWriter and write at its current
 * position. They therefore need an open object and must close whatever they open.
 */
#include "config/json_schema.h"

#include <initializer_list>
#include <string_view>

#include "base/json_writer.h"
#include "config/config.h"
#include "config/limits.h"

namespace vantrel::config {
namespace {

using base::JsonWriter;

// An empty vector still writes the key with an empty array, as for "required" of a kind without
// required parameters.
void Strings(JsonWriter& w, std::string_view key, const std::vector<std::string>& values) {
  w.Key(key);
  w.BeginArray();
  for (const std::string& v : values) {
    w.String(v);
  }
  w.EndArray();
}

// A single type is written as a plain string and several as an array: {"integer"} gives "type":
// "integer", {"object", "null"} gives "type": ["object", "null"].
void Types(JsonWriter& w, std::initializer_list<const char*> types) {
  w.Key("type");
  if (types.size() == 1) {
    w.String(*types.begin());
    return;
  }
  w.BeginArray();
  for (const char* t : types) {
    w.String(t);
  }
  w.EndArray();
}

void Text(JsonWriter& w, std::string_view key, std::string_view text) {
  w.Key(key);
  w.String(text);
}

// A member of a record: its JSON type and its description, plus what `more` writes.
template <typename More>
void Member(JsonWriter& w, std::string_view key, std::initializer_list<const char*> types,
            std::string_view description, More&& more) {
  w.Key(key);
  w.BeginObject();
  Types(w, types);
  Text(w, "description", description);
  // The member's object is still open here, so `more` must write whole key and value pairs and
  // leave nothing open.
  more();
  w.EndObject();
}
void Member(JsonWriter& w, std::string_view key, std::initializer_list<const char*> types,
            std::string_view description) {
  Member(w, key, types, description, [] {});
}

// `def` must be the exact key of an entry in "$defs"; nothing here checks that it exists. It goes
// into the JSON pointer unescaped, so it must not contain "/" or "~".
void Ref(JsonWriter& w, std::string_view key, const std::string& def) {
  w.Key(key);
  w.BeginObject();
  Text(w, "$ref", "#/$defs/" + def);
  w.EndObject();
}

// One parameter of a kind, as its editor in the settings window shows it.
void Param(JsonWriter& w, const ParamSpec& p) {
  w.Key(p.name);
  w.BeginObject();
  Text(w, "title", p.label);
  Text(w, "description", p.help.empty() ? p.label : p.label + "：" + p.help);
  // A type other than "int" and "bool" is described as a string. Limits are written for integers
  // only, each on its own when it is set.
  if (p.type == "int") {
    Types(w, {"integer"});
    if (p.min) {
      w.Key("minimum");
      w.Int(*p.min);
    }
    if (p.max) {
      w.Key("maximum");
      w.Int(*p.max);
    }
  } else if (p.type == "bool") {
    Types(w, {"boolean"});
  } else {
    Types(w, {"string"});
    // Options and labels are paired by index, so both lists must have the same length and order.
    if (p.type == "select") {
      Strings(w, "enum", p.options);
      // Shown beside each choice by editors that know the keyword; validators pass over it.
      Strings(w, "enumDescriptions", p.labels);
    } else if (p.required) {
      // "required" in the enclosing object only demands that the member is present; this also
      // refuses an empty string.
      w.Key("minLength");
      w.Int(1);
    }
  }
  // A default is only a hint to editors: validators do not fill it in, and a required parameter
  // stays required.
  if (p.default_value) {
    w.Key("default");
    w.Value(*p.default_value);
  }
  w.EndObject();
}

std::vector<std::string> Ids(const std::vector<KindSchema>& kinds) {
  std::vector<std::string> out;
  out.reserve(kinds.size());
  for (const KindSchema& k : kinds) {
    out.push_back(k.id);
  }
  return out;
}

std::vector<std::string> Names(const std::vector<KindSchema>& kinds) {
  std::vector<std::string> out;
  out.reserve(kinds.size());
  for (const KindSchema& k : kinds) {
    out.push_back(k.name);
  }
  return out;
}

std::vector<std::string> RequiredNames(const KindSchema& k) {
  std::vector<std::string> out;
  for (const ParamSpec& p : k.params) {
    if (p.required) {
      out.push_back(p.name);
    }
  }
  return out;
}

// "type" of a trigger or action object: one of the kinds.
void KindType(JsonWriter& w, const std::vector<KindSchema>& kinds, std::string_view description) {
  w.Key("type");
  w.BeginObject();
  Text(w, "description", description);
  Types(w, {"string"});
  // Ids and Names walk the same vector, which keeps each description at the index of its kind.
  Strings(w, "enum", Ids(kinds));
  Strings(w, "enumDescriptions", Names(kinds));
  w.EndObject();
}

// For each kind: when "type" names it, the object is that kind's (`prefix` + id in $defs).
void KindCases(JsonWriter& w, const std::vector<KindSchema>& kinds, const std::string& prefix) {
  // With the prefix "trigger." and a kind "x", the entry says: if "type" is "x", then
  // "#/$defs/trigger.x" applies. JSON Schema wants "allOf" to be non-empty, so there must be at
  // least one kind.
  w.Key("allOf");
  w.BeginArray();
  for (const KindSchema& k : kinds) {
    w.BeginObject();
    w.Key("if");
    w.BeginObject();
    w.Key("properties");
    w.BeginObject();
    w.Key("type");
    w.BeginObject();
    Text(w, "const", k.id);
    w.EndObject();
    w.EndObject();
    // "properties" says nothing about a missing member. Without this line an object that has no
    // "type" would match every case and be held to the parameters of all kinds at once.
    Strings(w, "required", {"type"});
    w.EndObject();
    Ref(w, "then", prefix + k.id);
    w.EndObject();
  }
  w.EndArray();
}

// A kind's parameters as the members of an object: the required names and each parameter.
void KindParams(JsonWriter& w, const KindSchema& k) {
  Strings(w, "required", RequiredNames(k));
  w.Key("properties");
  w.BeginObject();
  for (const ParamSpec& p : k.params) {
    Param(w, p);
  }
  w.EndObject();
}

// Trigger parameters sit beside "type", so KindParams writes straight into the kind's definition.
// The general "trigger" entry lists only "type" but does not forbid other members, which leaves
// the parameters to the matching case.
void TriggerDefs(JsonWriter& w, const std::vector<KindSchema>& triggers) {
  w.Key("trigger");
  w.BeginObject();
  Types(w, {"object"});
  Text(w, "description", "触发器：\"type\" 是触发方式，其余成员是它的参数");
  Strings(w, "required", {"type"});
  w.Key("properties");
  w.BeginObject();
  KindType(w, triggers, "触发方式");
  w.EndObject();
  KindCases(w, triggers, "trigger.");
  w.EndObject();
  for (const KindSchema& k : triggers) {
    w.Key("trigger." + k.id);
    w.BeginObject();
    Text(w, "title", k.name);
    KindParams(w, k);
    w.EndObject();
  }
}

// Unlike a trigger's, an action's parameters are nested: the general entry accepts any object or
// null as "params", and the kind's definition narrows what the object holds.
void ActionDefs(JsonWriter& w, const std::vector<KindSchema>& actions) {
  w.Key("action");
  w.BeginObject();
  Types(w, {"object"});
  Text(w, "description", "动作：\"type\" 是动作类型，\"params\" 是它的参数");
  Strings(w, "required", {"type"});
  w.Key("properties");
  w.BeginObject();
  KindType(w, actions, "动作类型");
  Member(w, "params", {"object", "null"}, "动作的参数");
  w.EndObject();
  KindCases(w, actions, "action.");
  w.EndObject();
  for (const KindSchema& k : actions) {
    w.Key("action." + k.id);
    w.BeginObject();
    Text(w, "title", k.name);
    w.Key("properties");
    w.BeginObject();
    // "required" and "properties" apply to objects only, so a null "params" passes whatever names
    // the kind requires.
    Member(w, "params", {"object", "null"}, k.name + "的参数", [&] { KindParams(w, k); });
    w.EndObject();
    w.EndObject();
  }
}

void GlobalDefs(JsonWriter& w) {
  w.Key("global");
  w.BeginObject();
  Types(w, {"object"});
  Text(w, "description", "全局设置");
  w.Key("properties");
  w.BeginObject();
  Member(w, "enabled", {"boolean"}, "规则引擎总开关；关闭后所有触发都被忽略", [&] {
    w.Key("default");
    w.Bool(true);
  });
  Member(w, "notify", {"boolean"}, "桌面通知总开关", [&] {
    w.Key("default");
    w.Bool(true);
  });
  Member(w, "theme", {"string"}, "设置窗口的主题；其他值按 system 处理", [&] {
    Strings(w, "enum", {"system", "light", "dark"});
    Strings(w, "enumDescriptions", {"跟随系统", "浅色", "深色"});
    Text(w, "default", "system");
  });
  Member(w, "log_level", {"string"}, "日志级别；其他值按 info 处理", [&] {
    Strings(w, "enum", {"debug", "info", "warn", "error"});
    Text(w, "default", "info");
  });
  // Refers to the "osd" definition written below as a sibling of "global", not inside it.
  Ref(w, "osd", "osd");
  w.EndObject();
  w.EndObject();

  w.Key("osd");
  w.BeginObject();
  Types(w, {"object"});
  Text(w, "description", "音量、亮度提示条的位置");
  w.Key("properties");
  w.BeginObject();
  Member(w, "position", {"string"}, "提示条靠近的屏幕边缘；空值按 bottom 处理", [&] {
    // The empty string is a permitted value of its own; its description, first in the next list,
    // is the same as that of "bottom".
    Strings(w, "enum", {"", "top", "bottom", "left", "right"});
    Strings(w, "enumDescriptions", {"下边缘", "上边缘", "下边缘", "左边缘", "右边缘"});
    Text(w, "default", "bottom");
  });
  Member(w, "margin", {"integer"}, "提示条与该边缘的距离（像素）", [&] {
    w.Key("minimum");
    w.Int(0);
    w.Key("maximum");
    w.Int(kMaxOSDMargin);
    w.Key("default");
    w.Int(64);
  });
  w.EndObject();
  w.EndObject();
}

void RuleDef(JsonWriter& w) {
  w.Key("rule");
  w.BeginObject();
  Types(w, {"object"});
  Text(w, "description", "一条规则：一个触发器和一串依次执行的动作");
  // The remaining members may be left out.
  Strings(w, "required", {"id", "trigger", "actions"});
  w.Key("properties");
  w.BeginObject();
  // Only emptiness is checked here; that ids differ between rules is stated in the description
  // alone.
  Member(w, "id", {"string"}, "规则的标识，不能为空，各规则互不相同", [&] {
    w.Key("minLength");
    w.Int(1);
  });
  Member(w, "name", {"string"}, "规则的名称，显示在设置窗口和活动记录中");
  Member(w, "enabled", {"boolean"}, "停用的规则不会触发", [&] {
    w.Key("default");
    w.Bool(true);
  });
  Member(w, "notify", {"boolean"}, "是否允许这条规则的动作弹出桌面通知", [&] {
    w.Key("default");
    w.Bool(true);
  });
  Member(w, "priority", {"integer"}, "优先级：数字大的先匹配，相同时按列表顺序");
  Ref(w, "trigger", "trigger");
  // Null or an empty list passes; a single condition already exceeds "maxItems".
  Member(w, "conditions", {"array", "null"}, "保留项，暂不支持：带条件的规则不会生效", [&] {
    w.Key("maxItems");
    w.Int(0);
  });
  // Null is not accepted here, unlike for "conditions" and the top-level "rules".
  Member(w, "actions", {"array"}, "依次执行的动作，至少一个", [&] {
    w.Key("minItems");
    w.Int(1);
    Ref(w, "items", "action");
  });
  Member(w, "cooldown_ms", {"integer"}, "两次触发之间至少间隔的毫秒数；0 或负数表示不限制", [&] {
    w.Key("default");
    w.Int(0);
  });
  Member(w, "fullscreen", {"string"}, "前台是全屏程序时：allow 照常触发，ignore 或留空则跳过", [&] {
    Strings(w, "enum", {"", "allow", "ignore"});
    Strings(w, "enumDescriptions", {"跳过", "照常触发", "跳过"});
  });
  w.EndObject();
  w.EndObject();
}

}  // namespace

// The ids in `triggers` and `actions` become both the allowed "type" values and part of the
// definition names, so they must be unique within each list.
std::string ConfigJsonSchema(const std::vector<KindSchema>& triggers,
                             const std::vector<KindSchema>& actions) {
  JsonWriter w(true);
  w.BeginObject();
  Text(w, "$schema", "https://json-schema.org/draft/2020-12/schema");
  Text(w, "title", "Vantrel config.json");
  Text(w, "description", "Vantrel 的配置：全局设置和规则列表");
  Types(w, {"object"});
  // Property names in a schema are case-sensitive, while reading is not: a member spelled "Rules"
  // is read but passes here as an unknown one, unchecked.
  w.Key("properties");
  w.BeginObject();
  Member(w, "$schema", {"string"}, "本文件所用的 JSON Schema 的位置，供编辑器检查和补全；程序不读取它");
  Member(w, "version", {"integer"}, "配置文件格式的版本；旧版本的文件在读取时自动升级", [&] {
    w.Key("minimum");
    w.Int(1);
    w.Key("maximum");
    // Taken from the constant, so the highest accepted version and the default move together when
    // the format changes.
    w.Int(kCurrentVersion);
    w.Key("default");
    w.Int(kCurrentVersion);
  });
  Ref(w, "global", "global");
  Member(w, "rules", {"array", "null"}, "规则列表；顺序决定同优先级规则的先后",
         [&] { Ref(w, "items", "rule"); });
  w.EndObject();
  // Must stay a direct member of the root, because Ref writes paths that begin with "#/$defs/".
  w.Key("$defs");
  w.BeginObject();
  GlobalDefs(w);
  RuleDef(w);
  TriggerDefs(w, triggers);
  ActionDefs(w, actions);
  w.EndObject();
  w.EndObject();
  return w.Take();
}

}  // namespace vantrel::config
