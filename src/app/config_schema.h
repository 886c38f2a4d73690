// The JSON Schema of "config.json" for the kinds the program runs (config/json_schema.h), as
// "Vantrel.exe -schema" prints it and the release ships it. The kinds are made only to be described:
// nothing made from them ever runs. Called once on the main thread.
#pragma once

#include <string>

#include "app/program.h"

namespace vantrel::app {

// The schema of `kinds` (the built-in lists unless a test gives others), without a final line end.
std::string ConfigSchema(const ProgramKinds& kinds = {});

}  // namespace vantrel::app
