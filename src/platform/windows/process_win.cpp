// Win32 side of the crash guard and the heartbeat: the two exception hooks, the crash-log append and the
// working-set query.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <atomic>
#include <cstdint>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "platform/crash_guard.h"
#include "platform/process_sys.h"

namespace vantrel::platform {
namespace {

void CodeAndAddress(const EXCEPTION_POINTERS* info, std::uint32_t* code, std::uintptr_t* addr) {
  *code = 0;
  *addr = 0;
  if (info != nullptr && info->ExceptionRecord != nullptr) {
    *code = static_cast<std::uint32_t>(info->ExceptionRecord->ExceptionCode);
    *addr = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress);
  }
}

// A thread that overflowed its stack has a page or two left at best (Wine 8 gives no more, whatever
// SetThreadStackGuarantee asked for), too little for the file calls of a record: running out again
// inside them kills the thread, maybe with the process heap's lock held, and leaves the other threads
// hanging on that lock, a process that neither works nor ends. So the faulting thread does no more than
// hand the address to a thread started for this at installation, wait a bounded time for its record,
// and end the process, as the system does with an overflow that nobody handles. Everything it calls is a
// thin wrapper of one system call; it allocates nothing and takes no lock of ours.
constexpr DWORD kOverflowRecordWaitMs = 5000;

struct OverflowHandOff {
  HANDLE request = nullptr;  // auto-reset: a faulting thread has stored `addr`
  HANDLE written = nullptr;  // manual-reset: the record is written (or given up)
  DWORD recorder = 0;        // the recording thread's id
  std::atomic<bool> claimed{false};
  std::atomic<std::uintptr_t> addr{0};
};
OverflowHandOff g_overflow;

DWORD WINAPI RecordOverflow(void*) {
  WaitForSingleObject(g_overflow.request, INFINITE);
  RecordNativeCrash(EXCEPTION_STACK_OVERFLOW, g_overflow.addr.load(std::memory_order_acquire));
  SetEvent(g_overflow.written);
  return 0;
}

void StartOverflowRecorder() {
  g_overflow.request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_overflow.written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_overflow.request == nullptr || g_overflow.written == nullptr) {
    return;
  }
  HANDLE thread = CreateThread(nullptr, 0, &RecordOverflow, nullptr, 0, &g_overflow.recorder);
  if (thread == nullptr) {
    g_overflow.recorder = 0;
    return;
  }
  CloseHandle(thread);
}

[[noreturn]] void EndAfterOverflow(std::uintptr_t addr) {
  // The first overflowing thread asks for the record; any other one only waits for the end. The
  // recorder itself cannot record its own overflow.
  const bool can_record = g_overflow.recorder != 0 && GetCurrentThreadId() != g_overflow.recorder;
  if (can_record && !g_overflow.claimed.exchange(true)) {
    g_overflow.addr.store(addr, std::memory_order_release);
    SetEvent(g_overflow.request);
  }
  if (can_record) {
    WaitForSingleObject(g_overflow.written, kOverflowRecordWaitMs);
  }
  for (;;) {
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  }
}

// First in the vectored chain: sees every exception before any other handler, records the listed kinds
// and lets the search go on; a stack overflow ends the process (above).
LONG CALLBACK VehHandler(EXCEPTION_POINTERS* info) {
  std::uint32_t code;
  std::uintptr_t addr;
  CodeAndAddress(info, &code, &addr);
  if (code == EXCEPTION_STACK_OVERFLOW) {
    EndAfterOverflow(addr);
  }
  if (IsRecordedExceptionCode(code)) {
    RecordNativeCrash(code, addr);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Called only for an exception that nobody took; the default handling that follows ends the process.
// A stack overflow never gets here: the first-chance hook has ended the process.
LONG WINAPI CrashHandler(EXCEPTION_POINTERS* info) {
  std::uint32_t code;
  std::uintptr_t addr;
  CodeAndAddress(info, &code, &addr);
  RecordNativeCrash(code, addr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

namespace sys {

std::int64_t ProcessId() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

NativePath ToNativePath(const std::string& path) { return base::Wide(path); }

void ReserveHandlerStack() {
  ULONG bytes = kHandlerStackBytes;
  SetThreadStackGuarantee(&bytes);
}

void AppendWhole(const NativePath& path, std::string_view text) {
  const base::win::UniqueHandle<base::win::FileHandleTraits> h(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) {
    return;
  }
  SetFilePointer(h.Get(), 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(h.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool InstallExceptionHooks() {
  // The recorder, both registrations and their events live as long as the process; the previous
  // unhandled-exception filter is replaced, not chained.
  StartOverflowRecorder();
  AddVectoredExceptionHandler(1, &VehHandler);
  SetUnhandledExceptionFilter(&CrashHandler);
  return true;
}

std::uint64_t WorkingSetBytes() {
  HANDLE self = GetCurrentProcess();
  if (self == nullptr) {
    return 0;
  }
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(self, &counters, sizeof(counters))) {
    return 0;
  }
  return counters.WorkingSetSize;
}

}  // namespace sys
}  // namespace vantrel::platform
