/*
 * Parses the text ConfigSchema returns and tests it from two sides: against the built-in trigger
 * and action kinds it describes, and against configuration files it must accept or refuse. Checker
 * walks schema and file together, resolving references from the schema's root, and collects each
 * fault as a path and a keyword. The second test compares the whole list of faults, so a missing
 * fault and an extra one both fail.
 */
#include "app/config_schema.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "config/default_config_fixture.h"

namespace vantrel::app {
namespace {

using nlohmann::json;

// The part of JSON Schema the schema uses, enough to check files against it here: type, enum, const,
// minimum, maximum, minLength, minItems, maxItems, required, properties, items, $ref, allOf, if/then.
// Adds one line per violation to `faults`.
class Checker {
 public:
  explicit Checker(const json& root) : root_(root) {}

  // `at` is the path of `v` within the file, empty at the root. Faults are appended, so nested
  // calls can share one list. A keyword not handled here is ignored, so a schema that starts to
  // use another one needs it added.
  void Check(const json& schema, const json& v, const std::string& at,
             std::vector<std::string>& faults) const {
    // A reference such as "#/$defs/action" loses its '#', and the rest is a JSON pointer into the
    // root. Keywords beside the reference are still checked afterwards.
    if (schema.contains("$ref")) {
      const std::string ref = schema["$ref"];
      Check(root_.at(json::json_pointer(ref.substr(1))), v, at, faults);
    }
    // A value of the wrong type ends this call, so it is not reported again by the keywords below.
    if (schema.contains("type") && !HasType(schema["type"], v)) {
      faults.push_back(at + ": type");
      return;
    }
    if (schema.contains("const") && v != schema["const"]) {
      faults.push_back(at + ": const");
    }
    if (schema.contains("enum") &&
        std::find(schema["enum"].begin(), schema["enum"].end(), v) == schema["enum"].end()) {
      faults.push_back(at + ": enum");
    }
    if (v.is_number()) {
      if (schema.contains("minimum") && v.get<double>() < schema["minimum"].get<double>()) {
        faults.push_back(at + ": minimum");
      }
      if (schema.contains("maximum") && v.get<double>() > schema["maximum"].get<double>()) {
        faults.push_back(at + ": maximum");
      }
    }
    if (v.is_string() && schema.contains("minLength") && v.get<std::string>().size() < schema["minLength"]) {
      faults.push_back(at + ": minLength");
    }
    if (v.is_array()) {
      if (schema.contains("minItems") && v.size() < schema["minItems"]) {
        faults.push_back(at + ": minItems");
      }
      if (schema.contains("maxItems") && v.size() > schema["maxItems"]) {
        faults.push_back(at + ": maxItems");
      }
      // The index becomes part of the path: the first action of rule 4 is reported under
      // "/rules/4/actions/0".
      for (std::size_t i = 0; schema.contains("items") && i < v.size(); ++i) {
        Check(schema["items"], v[i], at + "/" + std::to_string(i), faults);
      }
    }
    if (v.is_object()) {
      for (const auto& name : schema.value("required", json::array())) {
        if (!v.contains(name)) {
          faults.push_back(at + ": required " + name.get<std::string>());
        }
      }
      // Held in a named variable because items() refers to the object it iterates and would not
      // keep a temporary alive. Members of the file without an entry here are not looked at.
      const json properties = schema.value("properties", json::object());
      for (const auto& [name, sub] : properties.items()) {
        if (v.contains(name)) {
          Check(sub, v[name], std::string(at).append("/").append(name), faults);
        }
      }
    }
    // The misses of an "if" go to a list of their own: they only decide whether "then" applies and
    // are no faults of the file. An "if" that tests a property without requiring it also holds
    // when the property is absent. Every part with an "if" must have a "then".
    for (const json& part : schema.value("allOf", json::array())) {
      std::vector<std::string> miss;
      if (part.contains("if")) {
        Check(part["if"], v, at, miss);
        if (miss.empty()) {
          Check(part["then"], v, at, faults);
        }
      } else {
        Check(part, v, at, faults);
      }
    }
  }

 private:
  // A list of types matches when one of them does. An integer is judged by value, not by how it is
  // stored: 7.0 passes, while 1.5 is cut to 1 and no longer compares equal.
  static bool HasType(const json& types, const json& v) {
    if (types.is_array()) {
      return std::any_of(types.begin(), types.end(), [&](const json& t) { return HasType(t, v); });
    }
    const std::string t = types;
    return (t == "object" && v.is_object()) || (t == "array" && v.is_array()) ||
           (t == "string" && v.is_string()) || (t == "boolean" && v.is_boolean()) ||
           (t == "null" && v.is_null()) || (t == "number" && v.is_number()) ||
           (t == "integer" && v.is_number() && v.get<double>() == static_cast<double>(v.get<std::int64_t>()));
  }

  // A reference, so the schema must outlive the checker.
  const json& root_;
};

std::vector<std::string> Faults(const json& schema, const json& file) {
  std::vector<std::string> faults;
  Checker(schema).Check(schema, file, "", faults);
  return faults;
}

// The kinds the program runs, made to be read.
struct BuiltIn {
  // The displays and the queue come before the kinds because the initializers below take their
  // addresses; members are built in this order and destroyed in reverse.
  platform::DisplayChanges displays;
  action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  std::vector<trigger::Kind> triggers = trigger::BuiltinKinds({base::Logger::Default(), &displays});
  std::vector<action::Kind> actions =
      action::BuiltinKinds({.log = base::Logger::Default(), .brightness = &queue});
};

TEST(ConfigSchema, NamesEveryKindAndParameter) {
  const json schema = json::parse(ConfigSchema());
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  const json& defs = schema["$defs"];
  const BuiltIn kinds;

  std::vector<std::string> trigger_ids;
  for (const trigger::Kind& k : kinds.triggers) {
    SCOPED_TRACE(k.id);
    trigger_ids.push_back(k.id);
    // at() throws when the definition is missing, which fails the test here instead of comparing
    // against nothing.
    const json& kind = defs.at("trigger." + k.id);
    EXPECT_EQ(kind["title"], k.name);
    for (const config::ParamSpec& p : k.params) {
      const json& param = kind["properties"].at(p.name);
      EXPECT_EQ(param["title"], p.label);
      // Null stands for "no default" on both sides, so a default present in only one of them
      // fails.
      EXPECT_EQ(param.value("default", json()), p.default_value.value_or(json()));
    }
  }
  // The ids are compared as a list, so the enum must also keep the order in which the kinds are
  // returned.
  EXPECT_EQ(defs["trigger"]["properties"]["type"]["enum"], trigger_ids);

  std::vector<std::string> action_ids;
  for (const action::Kind& k : kinds.actions) {
    SCOPED_TRACE(k.id);
    action_ids.push_back(k.id);
    const json& kind = defs.at("action." + k.id);
    EXPECT_EQ(kind["title"], k.name);
    for (const config::ParamSpec& p : k.params) {
      // An action's parameters sit one level deeper than a trigger's, under its "params" object.
      const json& param = kind["properties"]["params"]["properties"].at(p.name);
      EXPECT_EQ(param["title"], p.label);
      EXPECT_EQ(param.value("default", json()), p.default_value.value_or(json()));
      if (p.type == "select") {
        EXPECT_EQ(param["enum"], p.options);
      }
    }
  }
  EXPECT_EQ(defs["action"]["properties"]["type"]["enum"], action_ids);
  // Ids written out here do not come from the kinds' list, so losing one of these kinds fails even
  // though the comparison above would still hold.
  EXPECT_TRUE(std::find(action_ids.begin(), action_ids.end(), "send_keys") != action_ids.end());
  EXPECT_TRUE(std::find(action_ids.begin(), action_ids.end(), "media_key") != action_ids.end());

  // Types, bounds and choices as the kinds' checks hold them.
  const json& volume = defs["action.volume_up"]["properties"]["params"]["properties"];
  EXPECT_EQ(volume["steps"]["type"], "integer");
  EXPECT_EQ(volume["steps"]["minimum"], 0);
  EXPECT_EQ(volume["toast"]["type"], "boolean");
  EXPECT_EQ(defs["action.media_key"]["properties"]["params"]["properties"]["key"]["enum"],
            json({"play_pause", "next", "previous", "stop"}));
  EXPECT_EQ(defs["trigger.mouse_corner"]["required"], json({"corner"}));
}

TEST(ConfigSchema, TheDefaultFileFitsAndFaultsAreFound) {
  const json schema = json::parse(ConfigSchema());
  const json good = json::parse(config::testing::kDefaultConfigJson);
  EXPECT_EQ(Faults(schema, good), std::vector<std::string>{});

  // Each row puts one value into a copy of the default file and names the single fault it must
  // cause. The pointers rely on the order of the rules in that file.
  const struct {
    const char* what;
    json::json_pointer at;
    json value;
    std::string fault;
  } cases[] = {
      {"unknown action", "/rules/0/actions/0/type"_json_pointer, "explode", "/rules/0/actions/0/type: enum"},
      {"steps as text", "/rules/1/actions/0/params/steps"_json_pointer, "4",
       "/rules/1/actions/0/params/steps: type"},
      {"negative steps", "/rules/4/actions/0/params/steps"_json_pointer, -1,
       "/rules/4/actions/0/params/steps: minimum"},
      {"odd corner", "/rules/0/trigger/corner"_json_pointer, "middle", "/rules/0/trigger/corner: enum"},
      {"no actions", "/rules/2/actions"_json_pointer, json::array(), "/rules/2/actions: minItems"},
      {"margin too far", "/global/osd/margin"_json_pointer, 1500, "/global/osd/margin: maximum"},
      {"keys not a combination type", "/rules/3/actions/0"_json_pointer,
       json{{"type", "send_keys"}, {"params", {{"keys", 5}}}}, "/rules/3/actions/0/params/keys: type"},
      {"media key", "/rules/3/actions/0"_json_pointer,
       json{{"type", "media_key"}, {"params", {{"key", "louder"}}}}, "/rules/3/actions/0/params/key: enum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per row keeps one row's damage out of the next.
    json bad = good;
    bad[c.at] = c.value;
    EXPECT_EQ(Faults(schema, bad), std::vector<std::string>{c.fault});
  }
  // The new kinds, filled as the settings window fills them, fit.
  json with_keys = good;
  // The whole action is replaced, not just its type, so no parameter of the default action stays
  // behind.
  with_keys["/rules/3/actions/0"_json_pointer] = {{"type", "send_keys"},
                                                  {"params", {{"keys", "ctrl+win+right"}}}};
  with_keys["/rules/0/actions/0"_json_pointer] = {{"type", "media_key"}, {"params", {{"key", "next"}}}};
  EXPECT_EQ(Faults(schema, with_keys), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrel::app
