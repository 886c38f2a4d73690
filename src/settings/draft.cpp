/*
 * Turns stored rules into texts that an editor can change, and turns those texts back into rules.
 * NewRuleDraft fills a draft from a rule through ValuePtrs, and RuleDraft::Build parses it again
 * through BuildParams, stopping at the first error. The draft keeps a copy of the stored rule, and
 * a text that still equals its starting text gives back the stored value, so opening and saving
 * does not change number forms or write defaults. For this to work, the starting texts must be
 * made from the same schema and stored parameters both times.
 */
#include "settings/draft.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "base/text.h"

namespace vantrel::settings {
namespace {

// Labels and options are paired by index, so labels are used only when the counts agree; otherwise
// the raw options are shown and read.
bool LabelsUsable(const config::ParamSpec& param) { return param.labels.size() == param.options.size(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal floating-point number: optional sign, digits with an optional fraction (".5" and "5." as
// well), optional exponent. No hexadecimal, no "inf" or "nan", no white space.
bool IsDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  // Counts the digits on both sides of the point together, so "5." and ".5" pass but "." alone
  // does not.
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
    // Once an e is read, digits must follow: "1e5" passes, "1e" and "1e+" do not.
    size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) {
      return false;
    }
  }
  // The scan must have reached the end; "12px" stops at the p and is refused.
  return i == s.size();
}

// The grammar is checked first because from_chars in general format would also take "inf" and
// "nan". The result is empty for bad syntax and for numbers that a double cannot hold, such as
// "1e999".
std::optional<double> ParseDecimal(std::string_view s) {
  if (!IsDecimalNumber(s)) {
    return std::nullopt;
  }
  // from_chars does not accept a leading plus. front() is valid here because the check above
  // refuses an empty text.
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

// Every value but "allow" gets the ignore label, even an empty or unknown one. The label therefore
// does not tell the stored text, and Build has to consult the stored rule.
std::string FullscreenLabel(const std::string& stored) {
  return stored == "allow" ? kFullscreenAllowLabel : kFullscreenIgnoreLabel;
}

bool HasSpec(const std::vector<config::ParamSpec>& schema, const std::string& name) {
  for (const config::ParamSpec& s : schema) {
    if (s.name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The text form of a stored value: empty for a missing or null one, the bare text for a string,
// JSON for lists and objects.
std::string FormatScalar(const config::ParamValue* value) {
  if (value == nullptr || value->is_null()) {
    return "";
  }
  // Must come before the integer test, which is true for unsigned numbers as well; a value above
  // the signed 64-bit maximum would otherwise print as negative.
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
    // Fixed form can need over 300 characters for very large or very small doubles, which the
    // buffer has room for.
    const auto res = std::to_chars(buf, buf + sizeof buf, value->get<double>(), std::chars_format::fixed);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : value->dump();
  }
  if (value->is_string()) {
    return value->get<std::string>();
  }
  return value->dump();
}

// For a select, an option is shown by its label. A stored value that is not among the options
// keeps its raw text, so the user still sees it.
std::string ValueToDisplay(const config::ParamValue* value, const config::ParamSpec& param) {
  std::string text = FormatScalar(value);
  if (param.type == "select" && LabelsUsable(param)) {
    for (size_t i = 0; i < param.options.size(); ++i) {
      if (text == param.options[i]) {
        return param.labels[i];
      }
    }
  }
  return text;
}

// Has three outcomes: an error, an empty optional meaning that the parameter is left out, or a
// value. It is the reverse of ValueToDisplay, but number forms are not restored here;
// ParamValueFrom takes care of unchanged texts.
base::Result<std::optional<config::ParamValue>> DisplayToValue(const std::string& text,
                                                               const config::ParamSpec& param) {
  using Out = std::optional<config::ParamValue>;
  if (param.type == "int") {
    const std::string_view t = base::TrimSpace(text);
    if (t.empty()) {
      return Out();
    }
    const std::optional<double> v = ParseDecimal(t);
    // Judges the value, not the spelling: "1e3" and "5.0" are whole numbers, "2.5" is not.
    if (!v || std::trunc(*v) != *v) {
      return base::Error("必须是整数");
    }
    // The number is kept as a double, so a typed 300 is held as 300.0.
    return Out(config::ParamValue(*v));
  }
  if (param.type == "bool") {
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
  if (param.type == "select") {
    if (text.empty()) {
      return Out();
    }
    if (LabelsUsable(param)) {
      for (size_t i = 0; i < param.labels.size(); ++i) {
        if (text == param.labels[i]) {
          // An option that is itself empty stands for no value, so choosing its label removes the
          // parameter.
          return param.options[i].empty() ? Out() : Out(config::ParamValue(param.options[i]));
        }
      }
    }
    // Text that matches no label passes as it is; this is how a raw value outside the options
    // comes back.
    return Out(config::ParamValue(text));
  }
  // For the remaining types, white space alone counts as empty, but any other text is kept with
  // its surrounding spaces.
  if (base::TrimSpace(text).empty()) {
    return Out();
  }
  return Out(config::ParamValue(text));
}

// The starting text of each parameter, by precedence: stored value, default, first option of a
// select, empty. Each name in the schema gets an entry, even an empty one, and ParamValueFrom
// relies on that.
ValueMap ValuePtrs(const std::vector<config::ParamSpec>& schema, const config::Params* stored) {
  ValueMap out;
  for (const config::ParamSpec& param : schema) {
    std::string text;
    // With nothing stored, the iterator is a mere placeholder; the null test in the next condition
    // keeps it from being compared.
    const auto it = stored != nullptr ? stored->find(param.name) : config::Params::const_iterator();
    if (stored != nullptr && it != stored->end()) {
      text = ValueToDisplay(&it->second, param);
    } else if (param.default_value.has_value()) {
      text = ValueToDisplay(&*param.default_value, param);
    } else if (param.type == "select" && !param.options.empty()) {
      text = LabelsUsable(param) ? param.labels.front() : param.options.front();
    }
    out[param.name] = std::move(text);
  }
  return out;
}

namespace {

// The value of one parameter's text. A text still equal to the text the draft started with (`initial`,
// made from `stored`) stands for the stored value (or for the stored absence of one), whatever form that
// value has.
base::Result<std::optional<config::ParamValue>> ParamValueFrom(const config::ParamSpec& param,
                                                               const ValueMap& vals, const ValueMap& initial,
                                                               const config::Params* stored) {
  const auto v = vals.find(param.name);
  // A missing entry counts as empty text. The conditional yields a temporary string, which the
  // reference keeps alive until the function returns.
  const std::string& text = v != vals.end() ? v->second : std::string();
  // at() needs initial to come from the same schema. It is not reached when stored is null, which
  // is why the callers may pass an empty map then.
  if (stored != nullptr && initial.at(param.name) == text) {
    const auto s = stored->find(param.name);
    // A stored integer 300 stays an integer instead of becoming 300.0, and a default that was
    // merely displayed is not written. A stored value that would not parse also passes while its
    // text is untouched.
    return s != stored->end() ? std::optional<config::ParamValue>(s->second) : std::nullopt;
  }
  return DisplayToValue(text, param);
}

}  // namespace

// Goes through the whole schema and collects each failure under its parameter name, where
// BuildParams stops at the first. Both use ParamValueFrom, so they agree on what is wrong.
std::vector<std::pair<std::string, base::Error>> ParamErrors(const std::vector<config::ParamSpec>& schema,
                                                             const ValueMap& vals,
                                                             const config::Params* stored) {
  const ValueMap initial = stored != nullptr ? ValuePtrs(schema, stored) : ValueMap();
  std::vector<std::pair<std::string, base::Error>> out;
  for (const config::ParamSpec& param : schema) {
    if (auto converted = ParamValueFrom(param, vals, initial, stored); !converted.ok()) {
      out.emplace_back(param.name, converted.error());
    }
  }
  return out;
}

base::Result<config::Params> BuildParams(const std::vector<config::ParamSpec>& schema, const ValueMap& vals,
                                         const config::Params* stored) {
  const ValueMap initial = stored != nullptr ? ValuePtrs(schema, stored) : ValueMap();
  config::Params out;
  for (const config::ParamSpec& param : schema) {
    auto converted = ParamValueFrom(param, vals, initial, stored);
    if (!converted.ok()) {
      return base::Error(base::Format("%s：%w", {param.label, converted.error()}));
    }
    // A parameter without a value is left out rather than written as null.
    if (converted->has_value()) {
      out.emplace(param.name, std::move(**converted));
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

// Reads a non-negative whole number; an empty field counts as 0. "+5" gives 5, and "-5" is parsed
// in full so that it gets the message about negative numbers instead of the one about integers.
base::Result<std::int64_t> ParseIntField(const std::string& label, const std::string& text) {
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
  // A sign with nothing after it leaves the body empty and is refused here.
  bool digits_only = !body.empty();
  for (char c : body) {
    digits_only = digits_only && IsDigit(c);
  }
  std::int64_t v = 0;
  const std::string_view number = negative ? t : body;  // from_chars takes '-' but not '+'
  const auto res = digits_only ? std::from_chars(number.data(), number.data() + number.size(), v, 10)
                               : std::from_chars_result{number.data(), std::errc::invalid_argument};
  // Overflow ends here too: 9223372036854775808 is one above the limit and is reported as not an
  // integer.
  if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
    return base::Error(base::Format("%s 必须是整数：%q", {label, t}));
  }
  if (v < 0) {
    return base::Error(base::Format("%s 不能为负数", {label}));
  }
  return v;
}

// The names follow the order of IDs(), so both lists can be used by the same index.
std::vector<std::string> ActionNames(const rule::Kinds& kinds) {
  std::vector<std::string> out;
  for (const std::string& id : kinds.actions->IDs()) {
    out.push_back(kinds.actions->DisplayName(id));
  }
  return out;
}

// If two kinds share a display name, the first in IDs() order wins. A name that is not found is
// returned unchanged.
std::string ActionIDByName(const std::string& name, const rule::Kinds& kinds) {
  for (const std::string& id : kinds.actions->IDs()) {
    if (kinds.actions->DisplayName(id) == name) {
      return id;
    }
  }
  return name;
}

// Starts the action afresh: the texts become the new type's defaults, and the stored action is
// dropped so that no old parameter can pass through BuildParams.
void ActionDraft::SetType(const std::string& new_type) {
  type = new_type;
  vals = ValuePtrs(kinds.actions->Schema(new_type), nullptr);
  stored.reset();
}

ActionDraft NewActionDraft(const std::string& type, const rule::Kinds& kinds) {
  ActionDraft d;
  // Must be set before SetType, which looks up the schema through it.
  d.kinds = kinds;
  d.SetType(type);
  return d;
}

// The stored rule is kept, unlike in ActionDraft::SetType, because its other fields are still
// needed; StoredTrigger compares the types instead. Going back to the stored type makes the stored
// parameters count again.
void RuleDraft::SetTriggerType(const std::string& type) {
  trigger_type = type;
  trigger_vals = ValuePtrs(kinds.triggers->Schema(type), nullptr);
}

RuleDraft NewRuleDraft(const config::Rule& rule, const rule::Kinds& kinds) {
  RuleDraft d;
  d.kinds = kinds;
  d.id = rule.id;
  d.name = rule.name;
  d.enabled = rule.enabled;
  d.notify = rule.notify;
  d.priority = std::to_string(rule.priority);
  d.cooldown_ms = std::to_string(rule.cooldown_ms);
  d.fullscreen = FullscreenLabel(rule.fullscreen);
  d.trigger_type = rule.trigger.type;
  d.trigger_vals = ValuePtrs(kinds.triggers->Schema(rule.trigger.type), &rule.trigger.params);
  for (const config::ActionConfig& a : rule.actions) {
    // Filled by hand because SetType would put in defaults and drop the stored action.
    ActionDraft ad;
    ad.type = a.type;
    ad.kinds = kinds;
    ad.vals = ValuePtrs(kinds.actions->Schema(a.type), &a.params);
    ad.stored = a;
    d.actions.push_back(std::move(ad));
  }
  d.stored = rule;
  return d;
}

namespace {

// The stored parameters a draft's part was made from: none when its kind has changed since.
const config::Params* StoredTrigger(const RuleDraft& d) {
  return d.stored && d.stored->trigger.type == d.trigger_type ? &d.stored->trigger.params : nullptr;
}

// Each action draft carries its own stored action, so removing or moving actions cannot pair one
// with another's parameters. The pointer leads into the draft and is valid no longer than it.
const config::Params* StoredAction(const ActionDraft& a) {
  return a.stored && a.stored->type == a.type ? &a.stored->params : nullptr;
}

}  // namespace

base::Result<config::Params> RuleDraft::TriggerParams() const {
  return BuildParams(kinds.triggers->Schema(trigger_type), trigger_vals, StoredTrigger(*this));
}

base::Result<config::Params> RuleDraft::ActionParams(std::size_t i) const {
  // at() throws std::out_of_range for an index past the last action.
  const ActionDraft& a = actions.at(i);
  return BuildParams(kinds.actions->Schema(a.type), a.vals, StoredAction(a));
}

std::vector<std::pair<std::string, base::Error>> RuleDraft::TriggerParamErrors() const {
  return ParamErrors(kinds.triggers->Schema(trigger_type), trigger_vals, StoredTrigger(*this));
}

std::vector<std::pair<std::string, base::Error>> RuleDraft::ActionParamErrors(std::size_t i) const {
  const ActionDraft& a = actions.at(i);
  return ParamErrors(kinds.actions->Schema(a.type), a.vals, StoredAction(a));
}

// Checks priority, cooldown, trigger and then the actions in order, and returns the first error.
// The draft is not changed, so the user can correct the text and build again.
base::Result<config::Rule> RuleDraft::Build() const {
  // From here on, priority means the parsed number, which hides the member holding the text.
  VT_ASSIGN_OR_RETURN(const std::int64_t priority, ParseIntField("优先级", priority));
  VT_ASSIGN_OR_RETURN(const std::int64_t cooldown, ParseIntField("冷却时间", cooldown_ms));

  auto trigger_params = TriggerParams();
  if (!trigger_params.ok()) {
    return base::Error(base::Format("触发器：%w", {trigger_params.error()}));
  }

  config::Rule r;
  r.id = id;
  r.enabled = enabled;
  r.notify = notify;
  r.priority = priority;
  r.cooldown_ms = cooldown;
  r.trigger.type = trigger_type;
  r.trigger.params = std::move(*trigger_params);

  for (size_t i = 0; i < actions.size(); ++i) {
    const ActionDraft& a = actions[i];
    const bool kept = StoredAction(a) != nullptr;
    auto params = ActionParams(i);
    if (!params.ok()) {
      return base::Error(
          base::Format("动作 %d（%s）：%w", {i + 1, kinds.actions->DisplayName(a.type), params.error()}));
    }
    config::ActionConfig ac;
    ac.type = a.type;
    // An action stored without parameters stays without them when nothing was added.
    const bool present = !params->empty() || !kept || a.stored->params.present;
    // A new action is written with an empty parameter set, while one stored without any is marked
    // absent again. The kept test also guards the access to a.stored.
    ac.params = config::Nullable<config::Params>(std::move(*params), present);
    r.actions.push_back(std::move(ac));
  }
  // An empty list is marked absent only if the stored rule had it absent as well; a rule without a
  // stored original gets a present, empty list.
  r.actions.present = !r.actions.empty() || !stored || stored->actions.present;

  // Compares labels, so a stored text such as "never", shown as ignore, survives until the user
  // picks the other label.
  if (stored && fullscreen == FullscreenLabel(stored->fullscreen)) {
    r.fullscreen = stored->fullscreen;
  } else {
    r.fullscreen = fullscreen == kFullscreenAllowLabel ? "allow" : "ignore";
  }
  // A name left alone keeps even its surrounding spaces; a changed one is trimmed.
  r.name = stored && name == stored->name ? stored->name : std::string(base::TrimSpace(name));
  if (stored) {
    // The editor does not show conditions; they stay as they were.
    r.conditions = stored->conditions;
  }
  return r;
}

// Compares texts, not parsed values, so "5" and "5.0" count as different edits. The stored
// originals and the kinds are not looked at.
bool SameEdits(const RuleDraft& a, const RuleDraft& b) {
  if (a.id != b.id || a.name != b.name || a.enabled != b.enabled || a.notify != b.notify ||
      a.priority != b.priority || a.cooldown_ms != b.cooldown_ms || a.fullscreen != b.fullscreen ||
      a.trigger_type != b.trigger_type || a.trigger_vals != b.trigger_vals ||
      a.actions.size() != b.actions.size()) {
    return false;
  }
  // The equal sizes checked above make the index valid for both lists. Order matters: the same
  // actions in another order are a change.
  for (size_t i = 0; i < a.actions.size(); ++i) {
    if (a.actions[i].type != b.actions[i].type || a.actions[i].vals != b.actions[i].vals) {
      return false;
    }
  }
  return true;
}

}  // namespace vantrel::settings
