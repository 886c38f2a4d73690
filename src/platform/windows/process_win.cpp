// Win32 side of the crash guard and the heartbeat: the two exception hooks, the crash-log append and the
// working-set query.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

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

// First in the vectored chain: sees every exception before any other handler, records the listed kinds
// and always lets the search go on.
LONG CALLBACK VehHandler(EXCEPTION_POINTERS* info) {
  std::uint32_t code;
  std::uintptr_t addr;
  CodeAndAddress(info, &code, &addr);
  if (IsRecordedExceptionCode(code)) {
    RecordNativeCrash(code, addr);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Called only for an exception that nobody took; the default handling that follows ends the process.
// A stack overflow was recorded first-chance, on the stack reserved for that. By now the search has used
// up much of what was left, and running out again inside the file calls of a second record, with the
// process heap's lock held, would leave the process hanging instead of ending (seen under Wine).
LONG WINAPI CrashHandler(EXCEPTION_POINTERS* info) {
  std::uint32_t code;
  std::uintptr_t addr;
  CodeAndAddress(info, &code, &addr);
  if (code != EXCEPTION_STACK_OVERFLOW) {
    RecordNativeCrash(code, addr);
  }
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
  // Both registrations live as long as the process; the previous unhandled-exception filter is
  // replaced, not chained.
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
