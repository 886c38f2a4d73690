// Registration of every trigger kind. Called once by the program entry during initialisation, before
// any other code runs and on one thread.
#pragma once

namespace vantrel::trigger {

// Registers the trigger kinds in this order: "hotkey", "mouse_corner", "mouse_edge_wheel".
void RegisterBuiltins();

}  // namespace vantrel::trigger
