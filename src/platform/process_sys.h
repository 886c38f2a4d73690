// The few system calls behind the crash guard and the heartbeat, implemented once for Windows
// (windows/process_win.cpp) and once for POSIX systems (posix/process_posix.cpp). Internal to the
// platform library; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::platform::sys {

std::int64_t ProcessId();

// A path in the form the system's file calls take (UTF-16 on Windows), made once so that appending
// later needs no conversion and no allocation.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif
NativePath ToNativePath(const std::string& path);

// Opens `path` for writing (creating it, shared for reading only), writes `text` at its end with one
// call and closes it. Allocates nothing. Errors are ignored.
void AppendWhole(const NativePath& path, std::string_view text);

// Bytes of stack that the system keeps for the exception handlers of a thread that overflowed its
// stack; without them the handler has about one page left.
inline constexpr unsigned long kHandlerStackBytes = 64UL * 1024;
// Reserves kHandlerStackBytes on the calling thread (SetThreadStackGuarantee; nothing elsewhere).
void ReserveHandlerStack();

// Registers the process's exception hooks, which report through RecordNativeCrash, and starts the
// thread that records a stack overflow for the faulting thread. False where the system has none.
bool InstallExceptionHooks();

// The process's own working set (resident size) in bytes; 0 when it cannot be read.
std::uint64_t WorkingSetBytes();

}  // namespace vantrel::platform::sys

namespace vantrel::platform {

// Called by the exception hooks on the faulting thread: appends one native-crash record. Swallows every
// failure and ignores a fault raised while the same thread is already recording one.
void RecordNativeCrash(std::uint32_t code, std::uintptr_t addr) noexcept;

}  // namespace vantrel::platform
