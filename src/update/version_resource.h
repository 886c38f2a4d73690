// The product version a Windows program file records in its version resource (the "ProductVersion"
// string that the running program reports as its own version), read from the file's bytes by a
// portable reader of the PE format, so that a downloaded release can be compared with the running
// program before it takes its place. Pure function; any thread. The bytes may come from anywhere: every
// offset is checked against them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::update {

// The "ProductVersion" of the string table that the version resource's first translation names, or
// of the US English Unicode one ("040904b0") when there is no such table, as Windows' version API
// finds it. Errors: "version resource: not a Windows program", "version resource: none",
// "version resource: malformed", "version resource: no ProductVersion".
base::Result<std::string> ProductVersionOf(std::string_view image);

}  // namespace vantrel::update
