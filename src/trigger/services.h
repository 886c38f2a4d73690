// What the built-in trigger kinds work with. Made and owned by the program's composition root
// (app/program.h), which hands it to BuiltinKinds; everything it points to outlives every trigger made
// from those kinds. Plain record, read on any thread.
#pragma once

#include <memory>

#include "base/log.h"
#include "platform/display_changes.h"

namespace vantrel::trigger {

struct Services {
  std::shared_ptr<base::Logger> log;             // the triggers' own records (near misses)
  platform::DisplayChanges* displays = nullptr;  // the pointer kinds' monitor layouts; required
};

}  // namespace vantrel::trigger
