// The brightness system of the native build: no display answers DDC/CI, and the desktop's gamma ramp is
// kept in memory.
#include "platform/simulated_brightness.h"

namespace vantrel::platform {

std::unique_ptr<BrightnessSystem> NewSystemBrightness() { return std::make_unique<SimulatedBrightness>(); }

}  // namespace vantrel::platform
