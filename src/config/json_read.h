// Reading "config.json" and the trigger object: the records are decoded straight from the JSON reader's
// events, in one pass whatever the shape of the text. The public entry points are UnmarshalConfig and
// UnmarshalTrigger (config/json.h). Pure functions; any thread.
#pragma once

#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "config/problem.h"

namespace vantrel::config {

// Fills `out`, a fresh record, from `text`; the errors are those UnmarshalConfig describes, and
// `problem`, when given, gets what went wrong.
base::Status ReadConfig(std::string_view text, Config* out, ReadProblem* problem = nullptr);
base::Status ReadTrigger(std::string_view text, TriggerConfig* out);

}  // namespace vantrel::config
