// The packaging version of the running executable: the product version from its version resource,
// empty when there is none. Main thread, at start.
#pragma once

#include <string>

namespace vantrel {

std::string PackagingVersion();

}  // namespace vantrel
