// Build identity. The version may be replaced once at start, before other threads run; afterwards it
// is only read.
#pragma once

#include <string>

namespace vantrel::base::version {

// "0.1.0-dev" unless replaced.
const std::string& Version();
void SetVersion(std::string v);
// From the build; "unknown" when absent.
const std::string& Commit();
const std::string& BuildDate();
// "Vantrel %s (commit %s, built %s)".
std::string String();

}  // namespace vantrel::base::version
