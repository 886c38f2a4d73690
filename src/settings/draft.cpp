#include "settings/draft.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "action/registry.h"
#include "base/text.h"
#include "trigger/registry.h"

namespace vantrel::settings {
namespace {

bool LabelsUsable(const config::ParamSpec& param) { return param.Labels.size() == param.Options.size(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal floating-point number: optional sign, digits with an optional fraction (".5" and "5." as
// well), optional exponent. No hexadecimal, no "inf" or "nan", no white space.
bool IsDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) {
      return false;
    }
  }
  return i == s.size();
}

std::optional<double> ParseDecimal(std::string_view s) {
  if (!IsDecimalNumber(s)) {
    return std::nullopt;
  }
  if (s.front() == '+') {
    s.remove_prefix(1);
  }
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::string FullscreenLabel(const std::string& stored) {
  return stored == "allow" ? kFullscreenAllowLabel : kFullscreenIgnoreLabel;
}

bool HasSpec(const std::vector<config::ParamSpec>& schema, const std::string& name) {
  for (const config::ParamSpec& s : schema) {
    if (s.Name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string formatScalar(const config::ParamValue* value) {
  if (value == nullptr || value->is_null()) {
    return "";
  }
  if (value->is_number_unsigned()) {
    return std::to_string(value->get<std::uint64_t>());
  }
  if (value->is_number_integer()) {
    return std::to_string(value->get<std::int64_t>());
  }
  if (value->is_boolean()) {
    return value->get<bool>() ? "true" : "false";
  }
  if (value->is_number_float()) {
    // The shortest plain decimal that reads back to the same number: 300.0 shows as 300, 0.25 as 0.25.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value->get<double>(), std::chars_format::fixed);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : value->dump();
  }
  if (value->is_string()) {
    return value->get<std::string>();
  }
  return value->dump();
}

std::string valueToDisplay(const config::ParamValue* value, const config::ParamSpec& param) {
  std::string text = formatScalar(value);
  if (param.Type == "select" && LabelsUsable(param)) {
    for (size_t i = 0; i < param.Options.size(); ++i) {
      if (text == param.Options[i]) {
        return param.Labels[i];
      }
    }
  }
  return text;
}

base::Result<std::optional<config::ParamValue>> displayToValue(const std::string& text,
                                                               const config::ParamSpec& param) {
  using Out = std::optional<config::ParamValue>;
  if (param.Type == "int") {
    const std::string_view t = base::TrimSpace(text);
    if (t.empty()) {
      return Out();
    }
    const std::optional<double> v = ParseDecimal(t);
    if (!v || std::trunc(*v) != *v) {
      return base::Error("必须是整数");
    }
    return Out(config::ParamValue(*v));
  }
  if (param.Type == "bool") {
    const std::string_view t = base::TrimSpace(text);
    if (t.empty()) {
      return Out();
    }
    const std::optional<bool> b = base::ParseBool(t);
    if (!b) {
      return base::Error("必须是 true 或 false");
    }
    return Out(config::ParamValue(*b));
  }
  if (param.Type == "select") {
    if (text.empty()) {
      return Out();
    }
    if (LabelsUsable(param)) {
      for (size_t i = 0; i < param.Labels.size(); ++i) {
        if (text == param.Labels[i]) {
          return param.Options[i].empty() ? Out() : Out(config::ParamValue(param.Options[i]));
        }
      }
    }
    return Out(config::ParamValue(text));
  }
  if (base::TrimSpace(text).empty()) {
    return Out();
  }
  return Out(config::ParamValue(text));
}

ValueMap valuePtrs(const std::vector<config::ParamSpec>& schema, const config::Params* stored) {
  ValueMap out;
  for (const config::ParamSpec& param : schema) {
    std::string text;
    const auto it = stored != nullptr ? stored->find(param.Name) : config::Params::const_iterator();
    if (stored != nullptr && it != stored->end()) {
      text = valueToDisplay(&it->second, param);
    } else if (param.Default.has_value()) {
      text = valueToDisplay(&*param.Default, param);
    } else if (param.Type == "select" && !param.Options.empty()) {
      text = LabelsUsable(param) ? param.Labels.front() : param.Options.front();
    }
    out[param.Name] = std::move(text);
  }
  return out;
}

namespace {

// The value of one parameter's text. A text still equal to the text the draft started with (`initial`,
// made from `stored`) stands for the stored value (or for the stored absence of one), whatever form that
// value has.
base::Result<std::optional<config::ParamValue>> paramValue(const config::ParamSpec& param,
                                                           const ValueMap& vals, const ValueMap& initial,
                                                           const config::Params* stored) {
  const auto v = vals.find(param.Name);
  const std::string& text = v != vals.end() ? v->second : std::string();
  if (stored != nullptr && initial.at(param.Name) == text) {
    const auto s = stored->find(param.Name);
    return s != stored->end() ? std::optional<config::ParamValue>(s->second) : std::nullopt;
  }
  return displayToValue(text, param);
}

}  // namespace

std::vector<std::pair<std::string, base::Error>> paramErrors(const std::vector<config::ParamSpec>& schema,
                                                             const ValueMap& vals,
                                                             const config::Params* stored) {
  const ValueMap initial = stored != nullptr ? valuePtrs(schema, stored) : ValueMap();
  std::vector<std::pair<std::string, base::Error>> out;
  for (const config::ParamSpec& param : schema) {
    if (auto converted = paramValue(param, vals, initial, stored); !converted.ok()) {
      out.emplace_back(param.Name, converted.error());
    }
  }
  return out;
}

base::Result<config::Params> buildParams(const std::vector<config::ParamSpec>& schema, const ValueMap& vals,
                                         const config::Params* stored) {
  const ValueMap initial = stored != nullptr ? valuePtrs(schema, stored) : ValueMap();
  config::Params out;
  for (const config::ParamSpec& param : schema) {
    auto converted = paramValue(param, vals, initial, stored);
    if (!converted.ok()) {
      return base::Error(base::Format("%s：%w", {param.Label, converted.error()}));
    }
    if (converted->has_value()) {
      out.emplace(param.Name, std::move(**converted));
    }
  }
  if (stored != nullptr) {
    // Parameters the editor has no field for pass through untouched.
    for (const auto& [name, value] : *stored) {
      if (!HasSpec(schema, name)) {
        out.emplace(name, value);
      }
    }
  }
  return out;
}

base::Result<std::int64_t> parseIntField(const std::string& label, const std::string& text) {
  const std::string_view t = base::TrimSpace(text);
  if (t.empty()) {
    return std::int64_t{0};
  }
  // An optional sign and decimal digits only: no fraction, no exponent, no white space inside.
  std::string_view body = t;
  const bool negative = body.front() == '-';
  if (negative || body.front() == '+') {
    body.remove_prefix(1);
  }
  bool digits_only = !body.empty();
  for (char c : body) {
    digits_only = digits_only && IsDigit(c);
  }
  std::int64_t v = 0;
  const std::string_view number = negative ? t : body;  // from_chars takes '-' but not '+'
  const auto res = digits_only ? std::from_chars(number.data(), number.data() + number.size(), v, 10)
                               : std::from_chars_result{number.data(), std::errc::invalid_argument};
  if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
    return base::Error(base::Format("%s 必须是整数：%q", {label, t}));
  }
  if (v < 0) {
    return base::Error(base::Format("%s 不能为负数", {label}));
  }
  return v;
}

std::vector<std::string> actionNames(const rule::Kinds& kinds) {
  std::vector<std::string> out;
  for (const std::string& id : kinds.actions->IDs()) {
    out.push_back(kinds.actions->DisplayName(id));
  }
  return out;
}

std::string actionIDByName(const std::string& name, const rule::Kinds& kinds) {
  for (const std::string& id : kinds.actions->IDs()) {
    if (kinds.actions->DisplayName(id) == name) {
      return id;
    }
  }
  return name;
}

void actionDraft::setType(const std::string& type) {
  Type = type;
  Vals = valuePtrs(kinds.actions->Schema(type), nullptr);
  stored.reset();
}

actionDraft newActionDraft(const std::string& type, const rule::Kinds& kinds) {
  actionDraft d;
  d.kinds = kinds;
  d.setType(type);
  return d;
}

void ruleDraft::setTriggerType(const std::string& type) {
  TriggerType = type;
  TriggerVals = valuePtrs(kinds.triggers->Schema(type), nullptr);
}

ruleDraft newRuleDraft(const config::Rule& rule, const rule::Kinds& kinds) {
  ruleDraft d;
  d.kinds = kinds;
  d.ID = rule.ID;
  d.Name = rule.Name;
  d.Enabled = rule.Enabled;
  d.Notify = rule.Notify;
  d.Priority = std::to_string(rule.Priority);
  d.CooldownMs = std::to_string(rule.CooldownMs);
  d.Fullscreen = FullscreenLabel(rule.Fullscreen);
  d.TriggerType = rule.Trigger.Type;
  d.TriggerVals = valuePtrs(kinds.triggers->Schema(rule.Trigger.Type), &rule.Trigger.Params);
  for (const config::ActionConfig& a : rule.Actions) {
    actionDraft ad;
    ad.Type = a.Type;
    ad.kinds = kinds;
    ad.Vals = valuePtrs(kinds.actions->Schema(a.Type), &a.Params);
    ad.stored = a;
    d.Actions.push_back(std::move(ad));
  }
  d.stored = rule;
  return d;
}

namespace {

// The stored parameters a draft's part was made from: none when its kind has changed since.
const config::Params* storedTrigger(const ruleDraft& d) {
  return d.stored && d.stored->Trigger.Type == d.TriggerType ? &d.stored->Trigger.Params : nullptr;
}

const config::Params* storedAction(const actionDraft& a) {
  return a.stored && a.stored->Type == a.Type ? &a.stored->Params : nullptr;
}

}  // namespace

base::Result<config::Params> ruleDraft::triggerParams() const {
  return buildParams(kinds.triggers->Schema(TriggerType), TriggerVals, storedTrigger(*this));
}

base::Result<config::Params> ruleDraft::actionParams(std::size_t i) const {
  const actionDraft& a = Actions.at(i);
  return buildParams(kinds.actions->Schema(a.Type), a.Vals, storedAction(a));
}

std::vector<std::pair<std::string, base::Error>> ruleDraft::triggerParamErrors() const {
  return paramErrors(kinds.triggers->Schema(TriggerType), TriggerVals, storedTrigger(*this));
}

std::vector<std::pair<std::string, base::Error>> ruleDraft::actionParamErrors(std::size_t i) const {
  const actionDraft& a = Actions.at(i);
  return paramErrors(kinds.actions->Schema(a.Type), a.Vals, storedAction(a));
}

base::Result<config::Rule> ruleDraft::build() const {
  VT_ASSIGN_OR_RETURN(const std::int64_t priority, parseIntField("优先级", Priority));
  VT_ASSIGN_OR_RETURN(const std::int64_t cooldown, parseIntField("冷却时间", CooldownMs));

  auto trigger_params = triggerParams();
  if (!trigger_params.ok()) {
    return base::Error(base::Format("触发器：%w", {trigger_params.error()}));
  }

  config::Rule r;
  r.ID = ID;
  r.Enabled = Enabled;
  r.Notify = Notify;
  r.Priority = priority;
  r.CooldownMs = cooldown;
  r.Trigger.Type = TriggerType;
  r.Trigger.Params = std::move(*trigger_params);

  for (size_t i = 0; i < Actions.size(); ++i) {
    const actionDraft& a = Actions[i];
    const bool kept = storedAction(a) != nullptr;
    auto params = actionParams(i);
    if (!params.ok()) {
      return base::Error(
          base::Format("动作 %d（%s）：%w", {i + 1, kinds.actions->DisplayName(a.Type), params.error()}));
    }
    config::ActionConfig ac;
    ac.Type = a.Type;
    // An action stored without parameters stays without them when nothing was added.
    const bool present = !params->empty() || !kept || a.stored->Params.present;
    ac.Params = config::Nullable<config::Params>(std::move(*params), present);
    r.Actions.push_back(std::move(ac));
  }
  r.Actions.present = !r.Actions.empty() || !stored || stored->Actions.present;

  if (stored && Fullscreen == FullscreenLabel(stored->Fullscreen)) {
    r.Fullscreen = stored->Fullscreen;
  } else {
    r.Fullscreen = Fullscreen == kFullscreenAllowLabel ? "allow" : "ignore";
  }
  r.Name = stored && Name == stored->Name ? stored->Name : std::string(base::TrimSpace(Name));
  if (stored) {
    // The editor does not show conditions; they stay as they were.
    r.Conditions = stored->Conditions;
  }
  return r;
}

bool sameEdits(const ruleDraft& a, const ruleDraft& b) {
  if (a.ID != b.ID || a.Name != b.Name || a.Enabled != b.Enabled || a.Notify != b.Notify ||
      a.Priority != b.Priority || a.CooldownMs != b.CooldownMs || a.Fullscreen != b.Fullscreen ||
      a.TriggerType != b.TriggerType || a.TriggerVals != b.TriggerVals ||
      a.Actions.size() != b.Actions.size()) {
    return false;
  }
  for (size_t i = 0; i < a.Actions.size(); ++i) {
    if (a.Actions[i].Type != b.Actions[i].Type || a.Actions[i].Vals != b.Actions[i].Vals) {
      return false;
    }
  }
  return true;
}

}  // namespace vantrel::settings
