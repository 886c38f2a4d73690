// A desktop without DDC/CI whose gamma ramp lives in memory, starting as the identity ramp: the native
// build's brightness system, so the software path runs as it would on a machine whose monitors do not
// answer. Tests make their own and read the ramp back. Like every BrightnessSystem it is called under
// its controller's lock; a test reads it only while no change runs.
#pragma once

#include "platform/brightness.h"

namespace vantrel::platform {

class SimulatedBrightness : public BrightnessSystem {
 public:
  SimulatedBrightness() {
    for (std::size_t i = 0; i < 256; ++i) {
      ramp_.values[i] = ramp_.values[256 + i] = ramp_.values[512 + i] = static_cast<std::uint16_t>(i * 257);
    }
  }
  base::Result<std::vector<DisplayId>> Displays() override { return std::vector<DisplayId>{}; }
  Opened OpenMonitors(DisplayId /*display*/) override { return {}; }
  base::Result<GammaRamp> ReadGammaRamp() override { return ramp_; }
  base::Status WriteGammaRamp(const GammaRamp& ramp) override {
    ramp_ = ramp;
    return {};
  }

 private:
  GammaRamp ramp_;
};

}  // namespace vantrel::platform
