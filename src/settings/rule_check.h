// What is wrong with one rule, field by field, in the settings window's words: the text it shows next to
// each field and the line its status shows. Checked on a draft (the selected rule as edited) or on a
// stored rule, with the same conversions as the draft's build and the trigger and action kinds' own
// checks (a launch path is looked up on disk). GUI thread in practice; nothing here keeps state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config.h"
#include "settings/draft.h"

namespace vantrel::settings {

// Where a problem is shown. Fields of the basic card: "priority", "cooldown", "id"; the trigger type
// select "trigger"; a trigger parameter "trigger.<name>"; the action list as a whole "actions"; the type
// select of the action at index i (from 0) "action.<i>"; its parameter "action.<i>.<name>".
std::string TriggerField(const std::string& param = "");
std::string ActionField(std::size_t index, const std::string& param = "");

struct RuleProblem {
  std::string field;
  std::string text;     // next to the field: "缺少按键", "必须是整数"
  std::string summary;  // in the status line after the rule's name; names the field where `text` does not
};

// Every problem of the draft, in the order of the editor's fields. The rule's id is not checked here
// (an empty or repeated id is a matter of the whole list).
std::vector<RuleProblem> CheckDraft(const RuleDraft& d);

// The same for a stored rule, as the editor would show it.
std::vector<RuleProblem> CheckRule(const config::Rule& r, const rule::Kinds& kinds);

}  // namespace vantrel::settings
