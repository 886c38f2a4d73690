// The native build has no COM: its pinned tasks run on a thread of their own and initialise nothing.
#include "platform/com_sys.h"

namespace vantrel::platform::sys {

std::shared_ptr<void> EnterComApartment() { return nullptr; }

}  // namespace vantrel::platform::sys
