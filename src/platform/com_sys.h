// The one system call behind the pinned COM task, implemented for Windows (windows/com_win.cpp) and as
// a no-op for the native build (posix/com_posix.cpp). Internal to the platform library.
#pragma once

#include <memory>

namespace vantrel::platform::sys {

// Initialises COM for the multithreaded apartment on the calling thread; dropping the holder leaves COM
// again when the initialisation succeeded. A failure is not reported: the task goes on without it.
std::shared_ptr<void> EnterComApartment();

}  // namespace vantrel::platform::sys
