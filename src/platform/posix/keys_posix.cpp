// The native build has no input stream: injected keys are recorded, so whole features can be run and
// their keys inspected.
#include "platform/keys.h"

namespace vantrel::platform {

std::unique_ptr<KeySink> NewSystemKeys() { return std::make_unique<RecordingKeySink>(); }

}  // namespace vantrel::platform
