#include <cstdlib>

#include "update/restart.h"

namespace vantrel::update {

// Native builds never install updates: their fetcher has no network (fetcher_posix.cpp).
base::Status StartSuccessor(const std::string& exe) {
  return base::Error("start " + exe + ": restarting is not supported in this build");
}

void EndForRestart() { std::_Exit(0); }

}  // namespace vantrel::update
