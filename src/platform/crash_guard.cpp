#include "platform/crash_guard.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/fs.h"
#include "base/task.h"
#include "base/text.h"
#include "platform/process_sys.h"

namespace vantrel::platform {
namespace {

struct GuardState {
  std::atomic<bool> installed{false};
  std::mutex append_mu;  // serialises appends and guards `path`
  std::string path;      // empty until installed
};

// Leaked on purpose: hooks may run on any thread until the very end of the process, after static
// destructors.
GuardState& State() {
  static GuardState* s = new GuardState;
  return *s;
}

// Set while this thread is inside appendCrashLog or RecordNativeCrash.
thread_local bool t_in_append = false;
thread_local bool t_in_native_record = false;

}  // namespace

bool IsRecordedExceptionCode(std::uint32_t code) {
  switch (code) {
    case 0xC0000005:  // access violation
    case 0xC0000008:  // invalid handle
    case 0xC000001D:  // illegal instruction
    case 0xC0000096:  // privileged instruction
    case 0xC00000FD:  // stack overflow
    case 0xC000013A:  // control-C exit
    case 0xC0000142:  // DLL initialisation failed
    case 0xC0000409:  // stack buffer overrun (fail-fast)
    case 0xE06D7363:  // C++ throw of Microsoft's run time
      return true;
    default:
      return false;
  }
}

std::string FormatNativeCrashRecord(std::uint32_t code, std::uintptr_t addr, std::int64_t pid,
                                    base::TimePoint t) {
  std::string out = "native-crash code=0x";
  base::AppendHex(out, code, 8);
  out += " addr=0x";
  base::AppendHex(out, addr, 1);
  out += " pid=";
  out += std::to_string(pid);
  out += " ts=";
  out += base::FormatRFC3339Millis(t, base::Zone::kNumeric);
  out += '\n';
  return out;
}

std::string FormatCorePanicRecord(std::string_view where, std::string_view value, std::string_view stack,
                                  std::int64_t pid, base::TimePoint t) {
  stack = stack.substr(0, std::min(stack.size(), base::kPanicStackBytes));
  std::string out;
  out.reserve(where.size() + value.size() + stack.size() + 96);
  out += "core-panic ";
  out += where;
  out += " value=";
  out += value;
  out += " pid=";
  out += std::to_string(pid);
  out += " ts=";
  out += base::FormatRFC3339Millis(t, base::Zone::kNumeric);
  out += '\n';
  out += stack;
  out += '\n';
  return out;
}

std::int64_t CurrentProcessId() { return sys::ProcessId(); }

void appendCrashLog(std::string_view text) {
  if (t_in_append) {
    return;
  }
  t_in_append = true;
  try {
    GuardState& s = State();
    std::lock_guard<std::mutex> lock(s.append_mu);
    if (!s.path.empty()) {
      sys::AppendWhole(s.path, text);
    }
  } catch (...) {
    // A record that cannot be written is lost.
  }
  t_in_append = false;
}

void LogCorePanic(std::string_view where, std::string_view value, std::string_view stack) {
  try {
    appendCrashLog(FormatCorePanicRecord(where, value, stack, sys::ProcessId(), base::Clock::now()));
  } catch (...) {
  }
}

void RecordNativeCrash(std::uint32_t code, std::uintptr_t addr) noexcept {
  if (t_in_native_record) {
    return;
  }
  t_in_native_record = true;
  try {
    appendCrashLog(FormatNativeCrashRecord(code, addr, sys::ProcessId(), base::Clock::now()));
  } catch (...) {
  }
  t_in_native_record = false;
}

void InstallCrashGuard(const std::string& path) {
  GuardState& s = State();
  if (s.installed.exchange(true)) {
    return;
  }
  if (path.empty()) {
    return;
  }
  try {
    if (!base::MkdirAll(base::DirName(path)).ok()) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(s.append_mu);
      s.path = path;
    }
    base::SetPanicHandler(&LogCorePanic);
    sys::InstallExceptionHooks();
  } catch (...) {
  }
}

}  // namespace vantrel::platform
