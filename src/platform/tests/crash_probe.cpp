// A small Windows program that meets exceptions with the crash guard installed, for
// crash_guard_win_test.cpp, which starts it and reads the crash log it leaves.
//
//   crash_probe av-handled <log> <seen>       access violation that a later handler deals with; the
//                                             faulting address goes to <seen>; ends with 0
//   crash_probe raise <log> <code>            RaiseException(code) that a later handler continues; 0
//   crash_probe int3 <log>                    a real breakpoint instruction that a later handler skips; 0
//   crash_probe unhandled-av <log>            access violation that nobody handles
//   crash_probe raise-unhandled <log> <code>  RaiseException(code) that nobody handles
//   crash_probe guarantee <log>               ends with 0 when the main thread and a guarded task
//                                             both have stack reserved for the handlers, else 1
//   crash_probe overflow <log>                unbounded recursion on the main thread
//   crash_probe overflow-task <log>           the same in a guarded task
//   crash_probe overflow-thread <log>         the same on a plain thread (no task guard)
//   crash_probe overflow-hook <log>           the same in the filter of a low-level mouse hook, called
//                                             on the hook thread as the program runs it, fed by
//                                             SendInput pointer moves
//
// <log> "-" runs without the guard. Exit status 2 means wrong arguments. An overflow mode that is still
// running after 30 seconds gives up with status 4: the process should have ended long before.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/fs.h"
#include "base/task.h"
#include "platform/crash_guard.h"
#include "platform/mouse_hook.h"
#include "platform/tests/send_input.h"

namespace {

std::string g_seen_path;
std::uintptr_t g_fault_addr = 0;
DWORD g_continue_code = 0;
bool g_skip_int3 = false;
// Kept in a variable so the compiler cannot see the write below is bound to fault.
volatile std::uintptr_t g_bad_address = 0x10;

__attribute__((noinline)) void Fault() { *reinterpret_cast<volatile int*>(g_bad_address) = 1; }

// Kept in a variable so the compiler cannot see the recursion never ends.
volatile bool g_forever = true;

// Each call takes a page of stack until there is none.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (!g_forever) {
    return page[0];
  }
  return Recurse(depth + 1) + page[0];
}

// Where the later handler resumes after the access violation: reports the faulting address and ends.
void Recovered() {
  (void)vantrel::base::WriteFile(g_seen_path, std::to_string(g_fault_addr));
  ExitProcess(0);
}

// Registered after the guard, so it runs after the guard's own vectored handler.
LONG CALLBACK LaterHandler(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  CONTEXT* ctx = info->ContextRecord;
  if (code == EXCEPTION_ACCESS_VIOLATION && !g_seen_path.empty()) {
    g_fault_addr = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    // Resume in Recovered as if it had been called: a fresh, aligned frame below the faulting one.
    ctx->Rsp = ((ctx->Rsp - 256) & ~static_cast<DWORD64>(15)) - 8;
    ctx->Rip = reinterpret_cast<DWORD64>(&Recovered);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (code == EXCEPTION_BREAKPOINT && g_skip_int3) {
    // The context points at the int3 instruction; step over it.
    if (*reinterpret_cast<const unsigned char*>(ctx->Rip) == 0xCC) {
      ctx->Rip += 1;
    }
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (code == g_continue_code) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

constexpr DWORD kOverflowGiveUpMs = 30000;

// Moves the pointer to and fro until the hook's filter has overflowed the hook thread's stack.
int OverflowInHook() {
  vantrel::platform::MouseHook hook(16);
  hook.SetFilter([](const vantrel::platform::MouseEvent&) { return Recurse(0) != 0; });
  if (!hook.Start(std::chrono::seconds(10)).ok()) {
    return 5;
  }
  const ULONGLONG give_up = GetTickCount64() + kOverflowGiveUpMs;
  for (LONG dx = 7; GetTickCount64() < give_up; dx = -dx) {
    vantrel::platform::test_input::SendMoveBy(dx, 0);
    Sleep(100);
  }
  return 4;
}

ULONG Guarantee() {
  ULONG bytes = 0;  // zero asks without changing
  SetThreadStackGuarantee(&bytes);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  const std::string mode = argv[1];
  const std::string log = argv[2];
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (log != "-") {
    vantrel::platform::InstallCrashGuard(log);
  }
  if (mode == "av-handled" && argc == 4) {
    g_seen_path = argv[3];
    AddVectoredExceptionHandler(0, &LaterHandler);
    Fault();
    return 3;  // not reached
  }
  if (mode == "raise" && argc == 4) {
    g_continue_code = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 16));
    AddVectoredExceptionHandler(0, &LaterHandler);
    RaiseException(g_continue_code, 0, 0, nullptr);
    return 0;
  }
  if (mode == "int3") {
    g_skip_int3 = true;
    AddVectoredExceptionHandler(0, &LaterHandler);
    __debugbreak();
    return 0;
  }
  if (mode == "unhandled-av") {
    Fault();
    return 3;
  }
  if (mode == "raise-unhandled" && argc == 4) {
    RaiseException(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 16)), 0, 0, nullptr);
    return 3;
  }
  if (mode == "overflow") {
    return Recurse(0);
  }
  if (mode == "overflow-task") {
    vantrel::base::GuardedThread task("probe.overflow", [] { (void)Recurse(0); });
    task.Join();
    return 3;
  }
  if (mode == "overflow-thread") {
    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return static_cast<DWORD>(Recurse(0)); }, nullptr, 0, nullptr);
    if (thread == nullptr) {
      return 5;
    }
    // Where the system ends only the overflowing thread, the process ends here.
    const bool ended = WaitForSingleObject(thread, kOverflowGiveUpMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended ? 3 : 4;
  }
  if (mode == "overflow-hook") {
    return OverflowInHook();
  }
  if (mode == "guarantee") {
    ULONG task_bytes = 0;
    vantrel::base::GuardedThread task("probe.guarantee", [&] { task_bytes = Guarantee(); });
    task.Join();
    return Guarantee() >= 64 * 1024 && task_bytes >= 64 * 1024 ? 0 : 1;
  }
  return 2;
}
