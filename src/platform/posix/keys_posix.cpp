// The native build has no input stream: injected keys are recorded, so whole features can be run and
// their keys inspected.
#include "platform/keys.h"

namespace vantrel::platform {

KeySink& SystemKeys() {
  static RecordingKeySink* const sink = new RecordingKeySink();
  return *sink;
}

}  // namespace vantrel::platform
