// A POSIX file descriptor owned as base::UniqueHandle owns a Win32 handle: closed when its owner goes.
// Native builds only.
#pragma once

#ifdef _WIN32
#error "base/posix/unique_fd.h is for POSIX builds only"
#endif

#include <unistd.h>

#include "base/unique_handle.h"

namespace vantrel::base::posix {

struct FdTraits {
  using Type = int;
  static Type Invalid() { return -1; }
  static void Close(Type fd) { ::close(fd); }
};

using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace vantrel::base::posix
