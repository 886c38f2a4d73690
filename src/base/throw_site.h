// Where the exception that a catch block is handling was thrown. By the time a guard catches, the
// failing frames are unwound; so every throw records its thread's stack before anything unwinds, and
// the guard uses that record when it belongs to the exception it caught.
//
// How the throw is seen:
// - Windows: every C++ throw (and rethrow) is raised as a Windows exception (MinGW's code 0x20474343,
//   Microsoft's 0xE06D7363); a vectored handler, registered by WatchThrows and last in the chain, takes
//   the throwing thread's frames before anything is unwound.
// - Linux with libstdc++: this library defines __cxa_throw, which takes the place of the C++ library's
//   in the executable (and, through the dynamic linker, for the throws inside the library), records the
//   frames and hands over to the next definition (the library's or a sanitizer's).
//
// Limits, where the guard falls back to the stack of the catch site:
// - a C++ library linked statically (natively) or another C++ run time: no throw is seen;
// - std::rethrow_exception, an exception that crossed threads (std::future, say), or a throw whose
//   record a later throw on the same thread replaced before the catch (a throw inside a destructor
//   during unwinding): the record does not match the caught object;
// - a thrown value whose address the guard cannot learn (not a std::exception, string or C string):
//   matched by type where the C++ library can tell it, else the latest throw is taken as it.
// Each thread keeps only its latest throw (kMaxStackFrames frames, about 8 KiB of thread-local data).
#pragma once

#include <cstddef>
#include <string>
#include <typeinfo>

#include "base/stack_trace.h"

namespace vantrel::base {

// A copy of one thread's record of its latest throw. Plain data: it is filled while the exception is
// being raised, where nothing may throw or allocate.
struct ThrowSite {
  const void* object = nullptr;          // the thrown object, where known
  const std::type_info* type = nullptr;  // its type, where known
  int count = 0;
  void* frames[kMaxStackFrames];

  // Whether this record belongs to the exception being handled whose object is `object` (nullptr when
  // the catch site does not know it).
  bool Matches(const void* object) const;
};

// Starts recording throws where that needs a hook (Windows); safe to call any number of times.
void WatchThrows();

// The calling thread's latest throw.
const ThrowSite& LastThrowSite();

}  // namespace vantrel::base
