// The parameter readers every action kind uses for every parameter. None of them fails: a missing value
// or one of another type gives 0, "" or false. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"

namespace vantrel::action {

// An integer as it is; a floating-point value (numbers read from the file) truncated toward zero (3.9
// gives 3, -2.5 gives -2) and saturated to the 64-bit range; NaN, anything else or no value gives 0.
std::int64_t GetInt(const config::Params& params, const std::string& key);

// A string as it is, without trimming; anything else or no value gives "".
std::string GetString(const config::Params& params, const std::string& key);

// A boolean as it is; anything else (the string "true" included) or no value gives false.
bool GetBool(const config::Params& params, const std::string& key);

}  // namespace vantrel::action
