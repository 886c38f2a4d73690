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
  if (rule.id.empty()) {
    return base::Error("empty rule id");
  }
  if (!triggers.Known(rule.trigger.type)) {
    return base::Error(base::Format("unknown trigger %q", {rule.trigger.type}));
  }
  if (rule.actions.empty()) {
    return base::Error("rule has no actions");
  }
  if (!rule.conditions.empty()) {
    return base::Error("conditions not supported in MVP");
  }
  if (!rule.fullscreen.empty() && rule.fullscreen != "ignore" && rule.fullscreen != "allow") {
    return base::Error(base::Format("invalid fullscreen value %q (want ignore|allow)", {rule.fullscreen}));
  }
  for (const config::ActionConfig& ac : rule.actions) {
    auto made = new_action(ac.type);
    if (!made.ok()) {
      return base::Error::Wrap(base::Format("action %q", {ac.type}), made.error());
    }
    if (base::Status st = (*made)->Validate(ac.params); !st.ok()) {
      return base::Error::Wrap(base::Format("action %q", {ac.type}), st.error());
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
  snap->global_enabled = cfg->global.enabled;
  snap->rules.reserve(cfg->rules.size());
  for (const config::Rule& r : cfg->rules) {
    // An action factory or check that throws makes its rule bad, not the whole apply: the guard writes
    // the failure's record (tag, text, stack) and the walk goes on with the next rule.
    bool valid = false;
    if (!base::RunGuarded("rule.BuildSnapshot",
                          [&] { valid = !ValidateRule(r, triggers, new_action).has_value(); }) ||
        !valid) {
      ++snap->bad_count;
    } else {
      snap->rules.push_back(&r);
    }
  }
  std::stable_sort(snap->rules.begin(), snap->rules.end(),
                   [](const config::Rule* a, const config::Rule* b) { return a->priority > b->priority; });
  snap->source = std::move(cfg);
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
