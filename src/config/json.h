// The JSON form of the configuration records in "config.json". Reading is lenient about the letter case
// of record members and ignores unknown ones, but strict about value types: any wrong type makes the
// whole text unreadable. Writing follows one exact layout, so that the same configuration always gives
// the same bytes. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_writer.h"
#include "config/config.h"
#include "config/problem.h"

namespace vantrel::config {

// Deepest nesting of lists and objects that reading accepts. The program's own files nest six levels;
// the limit keeps a hostile file from exhausting the stack.
inline constexpr int kMaxJsonDepth = 512;

// Reads a whole configuration. Numbers in parameter values come out as doubles. The error is the JSON
// reader's message ("[json.exception.parse_error.101] ...") or a type mismatch
// ("json: cannot unmarshal string into field version of type integer"); `problem`, when given, gets
// the same in terms for the file's author.
base::Result<Config> UnmarshalConfig(std::string_view text, ReadProblem* problem = nullptr);

// Writes a configuration as the file holds it: two-space indentation, no final line end. Fails only
// for a parameter value that JSON cannot hold (an infinite or NaN number, binary data).
base::Result<std::string> MarshalConfig(const Config& c);

// Fails for a parameter value that JSON cannot hold ("json: unsupported value: NaN" for an infinite or
// NaN number, "json: unsupported type: binary"), anywhere in the map.
base::Status CheckParams(const Params& params);

// The flattened trigger object on its own: "type" (exact case) holds the kind, every other member is a
// parameter. `indent` selects the file's layout or the compact one.
base::Result<TriggerConfig> UnmarshalTrigger(std::string_view text);
base::Result<std::string> MarshalTrigger(const TriggerConfig& t, bool indent);

// Writes the trigger object into an open document, "type" in its alphabetical place among the
// parameters. The values must be representable (see MarshalConfig).
void WriteTrigger(base::JsonWriter& w, const TriggerConfig& t);

}  // namespace vantrel::config
