// Native stand-in for the shell launch: requests are recorded for tests, nothing is run.
#include "platform/shell.h"

namespace vantrel::platform {

std::unique_ptr<ShellLauncher> NewSystemShellLauncher() { return std::make_unique<RecordingShellLauncher>(); }

}  // namespace vantrel::platform
