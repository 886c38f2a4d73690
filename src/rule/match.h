// Matching of a trigger event to a rule: the types must be equal, every trigger parameter that the
// event's payload also carries must have the same default text form, and the rule's trigger must have
// the event's conditions exactly (trigger::Conditions). Pure functions; any thread. On the
// event path: a rule whose parameters are strings, integers or booleans is matched without allocating.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "trigger/trigger.h"

namespace vantrel::rule {

bool Matches(const config::Rule& rule, const trigger::Event& ev);

// Whether the default text form of `v` is `text`.
bool SameText(const config::ParamValue& v, std::string_view text);

// The default text form of a parameter value: a string as it is, numbers in their shortest form (the
// integer 32 and the floating-point 32 both give "32"), true or false, "<nil>" for null, lists as
// "[a b]" and objects as "map[k:v]".
std::string DefaultText(const config::ParamValue& v);

}  // namespace vantrel::rule
