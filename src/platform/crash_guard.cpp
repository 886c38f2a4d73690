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
  sys::NativePath path;  // empty until installed
};

// Leaked on purpose: hooks may run on any thread until the very end of the process, after static
// destructors.
GuardState& State() {
  static GuardState* s = new GuardState;
  return *s;
}

// Set while this thread is inside AppendCrashLog or RecordNativeCrash.
thread_local bool t_in_append = false;
thread_local bool t_in_native_record = false;

// Gets a thread ready for the hooks: stack that survives an overflow, and the thread's own flags made
// before they are needed (with MinGW the first touch of a thread-local variable allocates).
void PrepareThread() {
  t_in_append = false;
  t_in_native_record = false;
  sys::ReserveHandlerStack();
}

// Appends to a fixed buffer; what does not fit is dropped.
class FixedWriter {
 public:
  FixedWriter(char* buf, std::size_t cap) : buf_(buf), cap_(cap) {}
  void Text(std::string_view s) {
    for (const char c : s) {
      Char(c);
    }
  }
  void Char(char c) {
    if (n_ < cap_) {
      buf_[n_++] = c;
    }
  }
  void Hex(std::uint64_t v, int min_digits) {
    char digits[16];
    int k = 0;
    do {
      digits[k++] = "0123456789ABCDEF"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    for (int i = k; i < min_digits; ++i) {
      Char('0');
    }
    while (k > 0) {
      Char(digits[--k]);
    }
  }
  void Dec(std::int64_t v) {
    char digits[24];
    int k = 0;
    const bool negative = v < 0;
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
      digits[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) {
      Char('-');
    }
    while (k > 0) {
      Char(digits[--k]);
    }
  }
  std::size_t size() const { return n_; }

 private:
  char* buf_;
  std::size_t cap_;
  std::size_t n_ = 0;
};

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

std::size_t FormatNativeCrashRecord(char* buf, std::size_t cap, std::uint32_t code, std::uintptr_t addr,
                                    std::int64_t pid, base::TimePoint t) {
  FixedWriter w(buf, cap);
  w.Text("native-crash code=0x");
  w.Hex(code, 8);
  w.Text(" addr=0x");
  w.Hex(addr, 1);
  w.Text(" pid=");
  w.Dec(pid);
  w.Text(" ts=");
  char stamp[base::kMaxStampBytes];
  w.Text(std::string_view(stamp, base::FormatRFC3339Millis(stamp, sizeof stamp, t, base::Zone::kNumeric)));
  w.Char('\n');
  return w.size();
}

std::string FormatNativeCrashRecord(std::uint32_t code, std::uintptr_t addr, std::int64_t pid,
                                    base::TimePoint t) {
  char buf[kMaxNativeCrashRecordBytes];
  return std::string(buf, FormatNativeCrashRecord(buf, sizeof buf, code, addr, pid, t));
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

void AppendCrashLog(std::string_view text) {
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
    AppendCrashLog(FormatCorePanicRecord(where, value, stack, sys::ProcessId(), base::Clock::now()));
  } catch (...) {
  }
}

// Runs on the faulting thread, maybe after a stack overflow with only the reserved stack left: the
// record is built in a buffer on the stack and written without allocating anything.
void RecordNativeCrash(std::uint32_t code, std::uintptr_t addr) noexcept {
  if (t_in_native_record) {
    return;
  }
  t_in_native_record = true;
  try {
    char buf[kMaxNativeCrashRecordBytes];
    const std::size_t n =
        FormatNativeCrashRecord(buf, sizeof buf, code, addr, sys::ProcessId(), base::Clock::now());
    AppendCrashLog(std::string_view(buf, n));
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
      s.path = sys::ToNativePath(path);
    }
    base::SetPanicHandler(&LogCorePanic);
    // This thread (the main one) and every guarded task from now on.
    PrepareThread();
    base::SetTaskStartHook(&PrepareThread);
    sys::InstallExceptionHooks();
  } catch (...) {
  }
}

}  // namespace vantrel::platform
