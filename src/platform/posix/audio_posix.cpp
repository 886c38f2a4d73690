// The native build has no audio device: a simulated endpoint stands in for it.
#include "platform/fake_audio.h"

namespace vantrel::platform {

AudioDevice& SystemAudioDevice() {
  static FakeAudioDevice* const device = new FakeAudioDevice();
  return *device;
}

}  // namespace vantrel::platform
