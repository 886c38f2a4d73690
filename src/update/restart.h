// The last step of an update: the installed program is started in this one's place, and this process
// ends without the steps of an orderly quit that would tell the supervisor the program is gone for good.
// The successor waits for its predecessor to end before it starts for real (it would otherwise find the
// single-instance lock still held and hand over to the very process that is leaving). GUI thread.
#pragma once

#include <string>

#include "base/error.h"

namespace vantrel::update {

// Starts `exe` as the successor of this process. Error: "start %s: ..." (this process keeps running).
base::Status StartSuccessor(const std::string& exe);

// Ends this process at once with status 0.
[[noreturn]] void EndForRestart();

}  // namespace vantrel::update
