// Win32 side of the pinned COM task: the multithreaded apartment for the task's thread.
#include <objbase.h>

#include "base/win/com_ptr.h"
#include "platform/com_sys.h"

namespace vantrel::platform::sys {

std::shared_ptr<void> EnterComApartment() {
  return std::make_shared<base::win::ComScope>(COINIT_MULTITHREADED);
}

}  // namespace vantrel::platform::sys
