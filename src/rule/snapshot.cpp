#include "rule/snapshot.h"

#include <algorithm>
#include <exception>

#include "base/json_writer.h"
#include "base/task.h"
#include "base/text.h"
#include "config/json.h"

namespace vantrel::rule {

std::optional<base::Error> ValidateRule(const config::Rule& rule, const trigger::Registry& triggers,
                                        const NewActionFunc& new_action) {
  if (rule.ID.empty()) {
    return base::Error("empty rule id");
  }
  if (!triggers.Known(rule.Trigger.Type)) {
    return base::Error(base::Format("unknown trigger %q", {rule.Trigger.Type}));
  }
  if (rule.Actions.empty()) {
    return base::Error("rule has no actions");
  }
  if (!rule.Conditions.empty()) {
    return base::Error("conditions not supported in MVP");
  }
  if (!rule.Fullscreen.empty() && rule.Fullscreen != "ignore" && rule.Fullscreen != "allow") {
    return base::Error(base::Format("invalid fullscreen value %q (want ignore|allow)", {rule.Fullscreen}));
  }
  for (const config::ActionConfig& ac : rule.Actions) {
    auto made = new_action(ac.Type);
    if (!made.ok()) {
      return base::Error::Wrap(base::Format("action %q", {ac.Type}), made.error());
    }
    if (base::Status st = (*made)->Validate(ac.Params); !st.ok()) {
      return base::Error::Wrap(base::Format("action %q", {ac.Type}), st.error());
    }
  }
  return std::nullopt;
}

std::shared_ptr<const Snapshot> BuildSnapshot(std::shared_ptr<const config::Config> cfg,
                                              const trigger::Registry& triggers,
                                              const NewActionFunc& new_action) {
  auto snap = std::make_shared<Snapshot>();
  if (!cfg) {
    return snap;
  }
  snap->GlobalEnabled = cfg->Global.Enabled;
  snap->Rules.reserve(cfg->Rules.size());
  for (const config::Rule& r : cfg->Rules) {
    // An action factory or check that throws makes its rule bad, not the whole apply: the guard writes
    // the failure's record (tag, text, stack) and the walk goes on with the next rule.
    bool valid = false;
    if (!base::RunGuarded("rule.BuildSnapshot",
                          [&] { valid = !ValidateRule(r, triggers, new_action).has_value(); }) ||
        !valid) {
      ++snap->BadCount;
    } else {
      snap->Rules.push_back(&r);
    }
  }
  std::stable_sort(snap->Rules.begin(), snap->Rules.end(),
                   [](const config::Rule* a, const config::Rule* b) { return a->Priority > b->Priority; });
  snap->Source = std::move(cfg);
  return snap;
}

std::string TriggerKey(std::string_view type, const config::Params& params) {
  std::string key(type);
  key += '|';
  // NaN and the infinities have no JSON form; the writer would print them as null and so give a NaN
  // parameter the key of a null one.
  if (!config::CheckParams(params).ok()) {
    return key;
  }
  try {
    // std::map keeps the keys in ascending byte order, which is the order the key needs.
    base::JsonWriter w(false);
    w.BeginObject();
    for (const auto& [name, value] : params) {
      w.Key(name);
      w.Value(value);
    }
    w.EndObject();
    key += w.str();
  } catch (const std::exception&) {
    // Leave the key at "<type>|": the trigger is still started, under a key of its own.
  }
  return key;
}

}  // namespace vantrel::rule
