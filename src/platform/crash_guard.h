// The crash guard: the traces from which a death of the process can be explained afterwards. It appends
// one record per event to "crash.log" (never truncated, opened and closed for every record):
//
//   native-crash code=0xC0000005 addr=0x7FF6A1B2C3D4 pid=4242 ts=2026-12-15T10:00:00.123+08:00
//   core-panic heartbeat value=bad things pid=4242 ts=2026-12-15T10:00:00.123+08:00
//   <stack trace text>
//
// On Windows InstallCrashGuard registers two system hooks: a first vectored exception handler that sees
// every exception first-chance, records the nine kinds in IsRecordedExceptionCode and lets the search go
// on unchanged, and the unhandled-exception filter, which records any code and lets the system's default
// handling (ending the process) go on. Neither resumes execution nor claims an exception, with one
// exception: a stack overflow ends the process in the first-chance hook, with the overflow's status,
// once its record is written (below).
//
// On other systems (the native test build) there are no hooks: InstallCrashGuard only fixes the path, so
// core-panic records work, and a native crash leaves no record.
//
// InstallCrashGuard also routes the task guard (base::RunGuarded) to LogCorePanic, so a background task
// whose body throws leaves a core-panic record with its tag, the exception's text and the stack trace
// taken where the exception was thrown (see base/task.h), and ends; the process goes on.
//
// A stack overflow leaves the faulting thread about one page of stack, too little for a handler that
// calls into the system; running out again there kills the thread, maybe holding a lock that the rest of
// the process then waits for forever (seen under Wine, whose threads get no more than that page). So the
// faulting thread only hands the record to a thread that InstallCrashGuard starts for the purpose, waits
// a bounded time for it, and ends the process: whatever thread overflows, the process ends, and the
// record is there unless the overflow struck with the heap's or the crash log's lock held. Where the
// system honours it, InstallCrashGuard also reserves 64 KiB of stack for the handlers
// (SetThreadStackGuarantee) on the thread that installs it (the main thread) and, through the task
// guard's start hook, on every guarded task's thread; and a native-crash record is built and written
// without allocating.
//
// Process-wide state, never torn down. Every function here may be called from any thread, including the
// faulting thread of a hardware exception; all appends are serialised by one lock so records never
// interleave, and every failure while building or writing a record is swallowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/stack_trace.h"
#include "base/time.h"

namespace vantrel::platform {

inline constexpr std::string_view kCrashLogName = "crash.log";

// Installs the guard at most once per process: a second call, with any path, changes nothing, and
// neither does a call after a first one with an empty path (which installs nothing). Creates the parent
// folder of `path`; when that fails the guard stays without a path and every record is dropped.
void InstallCrashGuard(const std::string& path);

// Appends one core-panic record: `where` is the task's tag, `value` the failure's text, `stack` the
// failing task's stack trace (cut at base::kPanicStackBytes). Dropped while no path is set. Never fails
// visibly.
void LogCorePanic(std::string_view where, std::string_view value, std::string_view stack);

// Appends `text` to the crash log under the append lock with one write; does nothing while no path is
// set, and nothing when the calling thread is already inside an append (a fault while writing a record
// must not deadlock on the lock its own thread holds).
void AppendCrashLog(std::string_view text);

// The exception codes that the first-chance hook records: access violation, invalid handle, illegal and
// privileged instruction, stack overflow, control-C exit, DLL initialisation failure, fail-fast and the
// exception that Microsoft's C++ run time raises for a throw.
bool IsRecordedExceptionCode(std::uint32_t code);

// The record texts, each with its final line end. The native-crash record also into a buffer without
// allocating (what does not fit in `cap` is cut; kMaxNativeCrashRecordBytes always suffices); returns
// the length.
inline constexpr std::size_t kMaxNativeCrashRecordBytes = 160;
std::size_t FormatNativeCrashRecord(char* buf, std::size_t cap, std::uint32_t code, std::uintptr_t addr,
                                    std::int64_t pid, base::TimePoint t);
std::string FormatNativeCrashRecord(std::uint32_t code, std::uintptr_t addr, std::int64_t pid,
                                    base::TimePoint t);
std::string FormatCorePanicRecord(std::string_view where, std::string_view value, std::string_view stack,
                                  std::int64_t pid, base::TimePoint t);

// The id of the running process.
std::int64_t CurrentProcessId();

}  // namespace vantrel::platform
