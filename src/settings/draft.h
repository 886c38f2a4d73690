// Rule drafts: the settings editor's working form of one rule, every editable field a display text, and
// the conversion of parameter values between their stored form and those texts. The parameter editors
// are generated from the trigger and action registries' schemas. A draft is owned by the settings
// window and used on the GUI thread only; the conversion functions are pure and may run anywhere.
//
// A draft remembers the rule it was made from. Building it again keeps what the editor does not show
// (the rule's conditions, parameters the schema does not know, values of other kinds than the editor
// writes) and every stored value whose text the user left as it was, so a rule built from an unedited
// draft equals the stored rule.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "config/param_spec.h"
#include "rule/kinds.h"

namespace vantrel::settings {

// Parameter name -> editable text. std::map keeps each text at a stable address until the map itself is
// replaced, so a widget may bind to the string in place.
using ValueMap = std::map<std::string, std::string>;

inline constexpr const char* kFullscreenIgnoreLabel = "忽略（全屏时跳过）";
inline constexpr const char* kFullscreenAllowLabel = "全屏时仍然触发";

// Display text of one stored value; `FormatScalar` is the text before a select's label lookup.
std::string FormatScalar(const config::ParamValue* value);
std::string ValueToDisplay(const config::ParamValue* value, const config::ParamSpec& param);

// The stored value of one display text: a value, absent (nullopt), or the conversion error
// ("必须是整数", "必须是 true 或 false").
base::Result<std::optional<config::ParamValue>> DisplayToValue(const std::string& text,
                                                               const config::ParamSpec& param);

// The value map of a draft: one text per param, from the stored value, else the default, else a
// select's first option (label), else empty.
ValueMap ValuePtrs(const std::vector<config::ParamSpec>& schema, const config::Params* stored);

// The stored parameter map of a value map, or the first error as "<label>：<error>". With `stored`
// given, a text equal to the display of the stored value keeps the stored value as it was.
base::Result<config::Params> BuildParams(const std::vector<config::ParamSpec>& schema, const ValueMap& vals,
                                         const config::Params* stored = nullptr);

// Every parameter whose text does not convert, in schema order (BuildParams stops at the first): the
// parameter's name and the conversion error ("必须是整数"), not wrapped with its label.
std::vector<std::pair<std::string, base::Error>> ParamErrors(const std::vector<config::ParamSpec>& schema,
                                                             const ValueMap& vals,
                                                             const config::Params* stored = nullptr);

// A non-negative decimal integer; empty gives 0. Errors: "%s 必须是整数：%q", "%s 不能为负数".
base::Result<std::int64_t> ParseIntField(const std::string& label, const std::string& text);

// The display names of all registered action kinds in registry order, and the reverse lookup (the
// first kind with that exact name; the text itself when none has it).
std::vector<std::string> ActionNames(const rule::Kinds& kinds);
std::string ActionIDByName(const std::string& name, const rule::Kinds& kinds);

struct ActionDraft {
  std::string type;
  ValueMap vals;
  rule::Kinds kinds;  // what the kinds' parameters are read from

  // Replaces the value map by the new kind's defaults; what was typed for the old kind is dropped.
  void SetType(const std::string& type);

  // The stored action this draft was made from; forgotten when the kind changes.
  std::optional<config::ActionConfig> stored;
};

ActionDraft NewActionDraft(const std::string& type, const rule::Kinds& kinds);

struct RuleDraft {
  std::string id;
  std::string name;
  bool enabled = false;
  bool notify = false;
  std::string priority;
  std::string cooldown_ms;
  std::string fullscreen;
  std::string trigger_type;
  ValueMap trigger_vals;
  std::vector<ActionDraft> actions;
  rule::Kinds kinds;  // what the kinds' parameters are read from

  void SetTriggerType(const std::string& type);

  // The rule, or the first error. Never changes the draft.
  base::Result<config::Rule> Build() const;

  // Parts of build, one at a time: the trigger's parameters and those of action `i`, with BuildParams'
  // errors; and every text of them that does not convert (ParamErrors).
  base::Result<config::Params> TriggerParams() const;
  base::Result<config::Params> ActionParams(std::size_t i) const;
  std::vector<std::pair<std::string, base::Error>> TriggerParamErrors() const;
  std::vector<std::pair<std::string, base::Error>> ActionParamErrors(std::size_t i) const;

  // The stored rule this draft was made from (absent for none).
  std::optional<config::Rule> stored;
};

RuleDraft NewRuleDraft(const config::Rule& rule, const rule::Kinds& kinds);

// Whether two drafts show the same texts and switches (what the user can see and change).
bool SameEdits(const RuleDraft& a, const RuleDraft& b);

}  // namespace vantrel::settings
