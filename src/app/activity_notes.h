// The lines the runtime writes into the activity log, in the user's words: a configuration applied (how
// many rules and triggers it left running), refused or unreadable, and a trigger that could not start
// (so its rule will never fire). Pure functions; any thread.
#pragma once

#include <string>

#include "base/error.h"
#include "config/config.h"
#include "rule/activity.h"
#include "rule/snapshot.h"
#include "trigger/registry.h"

namespace vantrel::app {

// "已应用配置：5 条规则启用中，5 个触发器在运行", a warning when the engine is off, a rule is faulty or
// enabled rules have no trigger running.
rule::ActivityEntry AppliedNote(const rule::Snapshot& snap, int triggers);
// A configuration file the program could not use, in the words its notification used.
rule::ActivityEntry ConfigProblemNote(const std::string& told);
// A configuration file that could not be read at all; `at_start`: the defaults are used now, else the
// rules in use stay.
rule::ActivityEntry ConfigUnreadNote(const base::Error& err, bool at_start);
// The trigger of `rule` could not be made or started.
rule::ActivityEntry TriggerNote(const config::Rule& rule, const base::Error& err,
                                const trigger::Registry& triggers);

}  // namespace vantrel::app
