// Stand-in trigger and action kinds with the parameter shapes the editor meets (integers, selects with
// and without labels, booleans, free text), shared by the settings tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action/registry.h"
#include "rule/kinds.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::settings::testkinds {

// Does nothing when executed. It keeps its kind's id so that one class can serve all the action
// kinds below and still refuse parameters for one of them.
class FakeAction : public action::Action {
 public:
  explicit FakeAction(std::string id) : id_(std::move(id)) {}
  base::Status Execute(const base::Context&, const config::Params&) override { return {}; }
  // Gives the tests a refusal from an action itself: volume_up with steps "x" fails, while missing
  // steps or any number, even a negative one, pass. The error is a plain text that names no
  // parameter.
  base::Status Validate(const config::Params& p) const override {
    if (id_ == "volume_up" && p.count("steps") != 0 && !p.at("steps").is_number()) {
      return base::Error("volume_up: bad steps");
    }
    return {};
  }

 private:
  std::string id_;
};

// Without def the parameter has no default and its field starts empty. Labels pair with options by
// position; leaving them out gives a select that shows its stored values.
inline action::ParamSpec ParamOf(std::string name, std::string label, std::string type,
                                 std::optional<config::ParamValue> def = std::nullopt,
                                 std::vector<std::string> options = {},
                                 std::vector<std::string> labels = {}) {
  action::ParamSpec s;
  s.name = std::move(name);
  s.label = std::move(label);
  s.type = std::move(type);
  s.default_value = std::move(def);
  s.options = std::move(options);
  s.labels = std::move(labels);
  return s;
}

// Starts and stops successfully but drops the emit function, so it never fires.
class NullTrigger : public trigger::Trigger {
 public:
  std::string ID() const override { return "t"; }
  base::Status Start(const base::Context&, trigger::EmitFunc) override { return {}; }
  base::Status Stop() override { return {}; }
};

// The stand-in action kinds and the real trigger kinds. Both tables are fixed, so every test shares them.
inline rule::Kinds Kinds() {
  static const action::Registry actions = [] {
    std::vector<action::Kind> kinds;
    auto add = [&kinds](const std::string& id, const std::string& name,
                        std::vector<action::ParamSpec> params) {
      // The id is captured by value because the maker outlives this call, and with it the string
      // that the reference points to.
      kinds.push_back({id, name, std::move(params), [id] { return std::make_shared<FakeAction>(id); }});
    };
    add("brightness_up", "亮度增加", {ParamOf("steps", "步长", "int", 5)});
    add("brightness_down", "亮度降低", {ParamOf("steps", "步长", "int", 5)});
    add("switch_virtual_desktop", "切换虚拟桌面",
        {ParamOf("mode", "方式", "select", "alternate", {"alternate", "next", "previous"},
                 {"来回切换", "下一个", "上一个"})});
    add("launch_application", "启动程序",
        {ParamOf("path", "程序路径", "string"), ParamOf("wait", "等待", "bool")});
    // The method is the select without labels; the one of switch_virtual_desktop has them.
    add("volume_up", "音量增加",
        {ParamOf("steps", "步长", "int", 4), ParamOf("method", "方式", "select", "keys", {"keys", "com"})});
    add("volume_down", "音量降低", {ParamOf("steps", "步长", "int", 4)});
    return action::Registry(std::move(kinds));
  }();
  // The trigger kinds are given its address, so it is static as well and declared before the
  // registry, which makes it outlive the registry at exit.
  static platform::DisplayChanges displays;
  static const trigger::Registry triggers(trigger::BuiltinKinds({base::Logger::Default(), &displays}));
  // Pointers to the static registries: they stay valid after the return, and callers don't own
  // them.
  return {&triggers, &actions};
}

}  // namespace vantrel::settings::testkinds
