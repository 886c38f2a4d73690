// Test kinds for the rule engine: stand-ins for the three trigger kinds (registered once under their
// real ids when nobody else did) and a small family of actions made by a NewActionFunc of the test's
// own, so that no process-wide action registration is needed.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "action/builtins.h"
#include "action/late_result.h"
#include "action/notify.h"
#include "action/params.h"
#include "base/log.h"
#include "base/sync.h"
#include "base/text.h"
#include "rule/kinds.h"
#include "rule/snapshot.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::rule::fakes {

class IdleTrigger : public trigger::Trigger {
 public:
  explicit IdleTrigger(std::string id) : id_(std::move(id)) {}
  std::string ID() const override { return id_; }
  base::Status Start(const base::Context&, trigger::EmitFunc) override { return {}; }
  base::Status Stop() override { return {}; }

 private:
  std::string id_;
};

// The built-in trigger kinds with their names and parameters, each making an idle trigger.
inline trigger::Registry TriggerKinds() {
  static platform::DisplayChanges displays;  // the real kinds' factories are replaced below
  std::vector<trigger::Kind> kinds = trigger::BuiltinKinds({base::Logger::Default(), &displays});
  for (trigger::Kind& kind : kinds) {
    kind.make = [id = kind.id](const config::Params&) -> base::Result<std::unique_ptr<trigger::Trigger>> {
      return std::unique_ptr<trigger::Trigger>(new IdleTrigger(id));
    };
  }
  return trigger::Registry(std::move(kinds));
}

// The built-in kinds as the activity page names them; their actions are never run here.
inline rule::Kinds WordKinds() {
  static const trigger::Registry triggers = TriggerKinds();
  static action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  static const action::Registry actions(action::BuiltinKinds({base::Logger::Default(), {}, &queue, nullptr}));
  return {&triggers, &actions};
}

// What the actions of one test saw and did.
struct Journal {
  std::mutex mu;
  std::vector<std::string> executed;     // "<tag>" of each "record" execution, in order
  std::vector<bool> notify;              // RuleNotify of each "record" execution
  std::map<std::string, int> in_flight;  // "record" executions in progress, by tag
  bool overlap = false;                  // two executions with one tag at the same time
  std::atomic<int> made{0};              // actions handed out by the maker
  base::OneShot gate;                    // "block" waits for it (or for its context)
  std::atomic<int> blocked{0};           // "block" executions that have started
  std::vector<action::LateResult> late;  // the callbacks "defer" took, in order (empty without a slot)

  // The callback the `n`th "defer" took.
  action::LateResult Late(std::size_t n) {
    std::lock_guard<std::mutex> lock(mu);
    return late.at(n);
  }

  bool Overlapped() {
    std::lock_guard<std::mutex> lock(mu);
    return overlap;
  }

  std::vector<std::string> Executed() {
    std::lock_guard<std::mutex> lock(mu);
    return executed;
  }
};

// "record": notes its "tag"; Validate refuses "reject": true with "record: rejected" and throws
// "check broke" for "throw_in_check": true.
// "fail": fails with "boom". "invalid": Validate fails with "invalid: nope".
// "block": waits for the journal's gate or the end of its context, then returns the context's error.
// "throw": throws "kaboom". "defer": takes the run's late-result callback into the journal and returns;
// "answer" takes it and calls it at once. Any other type: "unknown action type %q".
class TestAction : public action::Action {
 public:
  TestAction(std::string type, Journal* journal) : type_(std::move(type)), j_(journal) {}

  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    if (type_ == "record") {
      const std::string tag = action::GetString(params, "tag");
      {
        std::lock_guard<std::mutex> lock(j_->mu);
        j_->executed.push_back(tag);
        j_->notify.push_back(action::RuleNotify(ctx));
        j_->overlap = j_->overlap || ++j_->in_flight[tag] > 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(action::GetInt(params, "hold_us")));
      std::lock_guard<std::mutex> lock(j_->mu);
      --j_->in_flight[tag];
      return {};
    }
    if (type_ == "fail") {
      return base::Error("boom");
    }
    if (type_ == "block") {
      j_->blocked.fetch_add(1);
      while (!j_->gate.WaitFor(std::chrono::milliseconds(5))) {
        if (ctx.Done()) {
          return *ctx.Err();
        }
      }
      return {};
    }
    if (type_ == "throw") {
      throw std::runtime_error("kaboom");
    }
    if (type_ == "defer") {
      action::LateResult done = action::TakeLateResult(ctx);
      std::lock_guard<std::mutex> lock(j_->mu);
      j_->late.push_back(std::move(done));
    }
    if (type_ == "answer") {
      if (action::LateResult done = action::TakeLateResult(ctx)) {
        done({});
      }
    }
    return {};
  }
  base::Status Validate(const config::Params& params) const override {
    if (type_ == "record" && action::GetBool(params, "reject")) {
      return base::Error("record: rejected");
    }
    if (type_ == "record" && action::GetBool(params, "throw_in_check")) {
      throw std::runtime_error("check broke");
    }
    if (type_ == "invalid") {
      return base::Error("invalid: nope");
    }
    return {};
  }

 private:
  std::string type_;
  Journal* j_;
};

inline NewActionFunc Maker(Journal* journal) {
  return [journal](const std::string& type) -> base::Result<std::shared_ptr<action::Action>> {
    static const char* const kKnown[] = {"record", "fail", "invalid", "block", "throw", "defer", "answer"};
    for (const char* k : kKnown) {
      if (type == k) {
        journal->made.fetch_add(1);
        return std::shared_ptr<action::Action>(std::make_shared<TestAction>(type, journal));
      }
    }
    return base::Error(base::Format("unknown action type %q", {type}));
  };
}

// A maker whose actions accept every type and every parameter: snapshots that let through what the engine's
// maker will refuse.
inline NewActionFunc AcceptAll(Journal* journal) {
  return [journal](const std::string&) -> base::Result<std::shared_ptr<action::Action>> {
    return std::shared_ptr<action::Action>(std::make_shared<TestAction>("accept", journal));
  };
}

inline config::ActionConfig Act(std::string type, config::Params params = {}) {
  config::ActionConfig a;
  a.type = std::move(type);
  a.params = config::Nullable<config::Params>(std::move(params), true);
  return a;
}

inline config::Rule MakeRule(std::string id, std::string trigger_type, config::Params trigger_params,
                             std::vector<config::ActionConfig> actions, std::int64_t priority = 100) {
  config::Rule r;
  r.id = std::move(id);
  r.name = r.id;
  r.enabled = true;
  r.notify = true;
  r.priority = priority;
  r.trigger.type = std::move(trigger_type);
  r.trigger.params = std::move(trigger_params);
  r.actions = config::Nullable<std::vector<config::ActionConfig>>(std::move(actions), true);
  return r;
}

inline config::Rule HotkeyRule(std::string id, std::int64_t priority = 100, std::string tag = "") {
  if (tag.empty()) {
    tag = id;
  }
  return MakeRule(std::move(id), "hotkey", {{"hotkey", "ctrl+alt+d"}}, {Act("record", {{"tag", tag}})},
                  priority);
}

inline std::shared_ptr<const config::Config> MakeConfig(std::vector<config::Rule> rules,
                                                        bool enabled = true) {
  auto cfg = std::make_shared<config::Config>();
  cfg->version = config::kCurrentVersion;
  cfg->global.enabled = enabled;
  cfg->rules = config::Nullable<std::vector<config::Rule>>(std::move(rules), true);
  return cfg;
}

inline trigger::Event HotkeyEvent(std::string hotkey = "ctrl+alt+d") {
  return trigger::Event{"hotkey", base::Clock::now(), {{"hotkey", std::move(hotkey)}}};
}

inline trigger::Event WheelEvent(std::string edge, std::string direction) {
  return trigger::Event{"mouse_edge_wheel",
                        base::Clock::now(),
                        {{"direction", std::move(direction)}, {"edge", std::move(edge)}}};
}

// The records of a memory logger without their time stamps: `level=INFO msg="rule fired" rule=a ...`.
inline std::vector<std::string> Records(const base::MemorySink& sink, std::string_view msg_prefix = "") {
  std::vector<std::string> out;
  for (std::string line : sink.Lines()) {
    const std::size_t at = line.find("level=");
    line = line.substr(at == std::string::npos ? 0 : at);
    while (!line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    if (msg_prefix.empty() || line.find(msg_prefix) != std::string::npos) {
      out.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace vantrel::rule::fakes
