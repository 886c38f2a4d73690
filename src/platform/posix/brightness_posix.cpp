// The brightness system of the native build: no display answers DDC/CI, and the desktop's gamma ramp is
// an identity ramp kept in memory, so the software path runs as it would on a machine without DDC/CI.
#include "platform/brightness.h"

namespace vantrel::platform {
namespace {

class SimulatedBrightness : public BrightnessSystem {
 public:
  SimulatedBrightness() {
    for (std::size_t i = 0; i < 256; ++i) {
      ramp_.values[i] = ramp_.values[256 + i] = ramp_.values[512 + i] = static_cast<std::uint16_t>(i * 257);
    }
  }
  base::Result<std::vector<DisplayId>> Displays() override { return std::vector<DisplayId>{}; }
  Opened OpenMonitors(DisplayId) override { return {}; }
  base::Result<GammaRamp> ReadGammaRamp() override { return ramp_; }
  base::Status WriteGammaRamp(const GammaRamp& ramp) override {
    ramp_ = ramp;
    return {};
  }

 private:
  GammaRamp ramp_;
};

}  // namespace

BrightnessSystem& SystemBrightness() {
  static BrightnessSystem* const system = new SimulatedBrightness();
  return *system;
}

}  // namespace vantrel::platform
