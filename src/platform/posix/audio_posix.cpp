// The native build has no audio device: a simulated endpoint stands in for it.
#include "platform/fake_audio.h"

namespace vantrel::platform {

std::unique_ptr<AudioDevice> NewSystemAudioDevice() { return std::make_unique<FakeAudioDevice>(); }

}  // namespace vantrel::platform
