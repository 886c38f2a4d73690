/*
 * Collects the problems of a rule draft as a flat list, each tied to a field key that the editor
 * can match to a control. CheckDraft goes through the two number fields, the trigger and then the
 * actions; trigger and actions share CheckParams, which first reports texts that fail conversion
 * and asks the kind itself only when all of them converted. Errors are gathered, not returned at
 * the first one. CheckRule turns a stored rule into a draft and takes the same path.
 */
#include "settings/rule_check.h"

#include <utility>

#include "base/text.h"
#include "settings/refusal_text.h"

namespace vantrel::settings {
namespace {

std::string LabelOf(const std::vector<config::ParamSpec>& schema, const std::string& name) {
  for (const config::ParamSpec& p : schema) {
    if (p.name == name) {
      return p.label;
    }
  }
  // A name the schema lacks is shown as it is.
  return name;
}

// The field of parameter `name` of a part ("trigger.hotkey").
std::string ParamField(const std::string& part, const std::string& name) {
  std::string field = part;
  field += '.';
  field += name;
  return field;
}

// The problems of one part's parameters (`part` is its field): texts that do not convert, or else what
// the kind refuses. `prefix` names the part in the status line: "" for the trigger (a rule has one),
// "动作 2（启动程序）：" for an action.
template <typename Refuse>
void CheckParams(const std::vector<config::ParamSpec>& schema,
                 const std::vector<std::pair<std::string, base::Error>>& conversion,
                 const base::Result<config::Params>& built, const std::string& part,
                 const std::string& prefix, Refuse refuse, std::vector<RuleProblem>& out) {
  for (const auto& [name, err] : conversion) {
    std::string summary = prefix;
    summary += LabelOf(schema, name);
    summary += "：";
    summary += err.message();
    out.push_back({ParamField(part, name), err.message(), std::move(summary)});
  }
  // The kind is asked only about a complete converted map; this test also guards the *built below,
  // which holds no value after an error.
  if (!conversion.empty() || !built.ok()) {
    return;
  }
  if (base::Status st = refuse(*built); !st.ok()) {
    const Refusal r = DescribeRefusal(st.error());
    // A refusal the table does not place goes next to the part's type select.
    out.push_back({r.param.empty() ? part : ParamField(part, r.param), r.text, prefix + r.text});
  }
}

}  // namespace

std::string TriggerField(const std::string& param) { return param.empty() ? "trigger" : "trigger." + param; }

// The index counts from 0 while the texts count from 1: index 1 with parameter "path" gives
// "action.1.path", and its summary begins "动作 2".
std::string ActionField(std::size_t index, const std::string& param) {
  const std::string base = "action." + std::to_string(index);
  return param.empty() ? base : base + "." + param;
}

std::vector<RuleProblem> CheckDraft(const RuleDraft& d) {
  const rule::Kinds& kinds = d.kinds;
  std::vector<RuleProblem> out;
  // The message of ParseIntField already carries the label, so it serves as both text and summary.
  // Empty text parses as 0 and is no problem.
  if (auto p = ParseIntField("优先级", d.priority); !p.ok()) {
    out.push_back({"priority", p.error().message(), p.error().message()});
  }
  if (auto c = ParseIntField("冷却时间", d.cooldown_ms); !c.ok()) {
    out.push_back({"cooldown", c.error().message(), c.error().message()});
  }

  if (!kinds.triggers->Known(d.trigger_type)) {
    const std::string text = base::Format("未知的触发器类型“%s”", {d.trigger_type});
    out.push_back({TriggerField(), text, text});
  } else {
    CheckParams(
        kinds.triggers->Schema(d.trigger_type), d.TriggerParamErrors(), d.TriggerParams(), TriggerField(), "",
        [&](const config::Params& params) -> base::Status {
          // The trigger made here is dropped when the lambda ends; just its error is of interest.
          auto made = kinds.triggers->New(d.trigger_type, params);
          if (!made.ok()) {
            return made.error();
          }
          return {};
        },
        out);
  }

  if (d.actions.empty()) {
    out.push_back({"actions", "至少需要一个动作", "至少需要一个动作"});
  }
  for (std::size_t i = 0; i < d.actions.size(); ++i) {
    const ActionDraft& a = d.actions[i];
    auto made = kinds.actions->New(a.type);
    if (!made.ok()) {
      const std::string text = base::Format("未知的动作类型“%s”", {a.type});
      out.push_back({ActionField(i), text, base::Format("动作 %d：%s", {i + 1, text})});
      // An unknown type leaves no action to run Validate on, so the check goes on with the next
      // action.
      continue;
    }
    const std::string prefix = base::Format("动作 %d（%s）：", {i + 1, kinds.actions->DisplayName(a.type)});
    const std::shared_ptr<action::Action> act = *made;
    CheckParams(
        kinds.actions->Schema(a.type), d.ActionParamErrors(i), d.ActionParams(i), ActionField(i), prefix,
        [&](const config::Params& params) { return act->Validate(params); }, out);
  }
  return out;
}

std::vector<RuleProblem> CheckRule(const config::Rule& r, const rule::Kinds& kinds) {
  return CheckDraft(NewRuleDraft(r, kinds));
}

}  // namespace vantrel::settings
