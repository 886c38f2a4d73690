#include "base/task.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#ifdef __GNUC__
#include <cxxabi.h>
#endif
#ifdef _WIN32
#include <windows.h>
#ifdef __GNUC__
#include <unwind.h>
#endif
#else
#include <dlfcn.h>
#include <execinfo.h>
#endif

#if defined(_MSC_VER)
#include <intrin.h>
#define VT_NOINLINE __declspec(noinline)
#define VT_RETURN_ADDRESS() _ReturnAddress()
#else
#define VT_NOINLINE __attribute__((noinline))
#define VT_RETURN_ADDRESS() __builtin_return_address(0)
#endif

#include "base/utf.h"

namespace vantrel::base {
namespace {

constexpr int kMaxFrames = 62;  // RtlCaptureStackBackTrace takes fewer than 63

// The stack of the most recent throw on this thread, kept until the next one. Plain data: it is filled
// while the exception is being raised, where nothing may throw.
struct ThrowTrace {
  const void* object = nullptr;          // the thrown object
  const std::type_info* type = nullptr;  // its type, where known
  int count = 0;
  void* frames[kMaxFrames];
};
thread_local ThrowTrace t_throw;

std::mutex g_handler_mu;

void DefaultHandler(std::string_view tag, std::string_view value, std::string_view) {
  std::fprintf(stderr, "panic in %.*s: %.*s\n", static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(value.size()), value.data());
}

PanicHandler& Handler() {
  static PanicHandler* h = new PanicHandler(DefaultHandler);
  return *h;
}

void AppendHex(std::string& out, std::uintptr_t v) {
  char buf[2 + 2 * sizeof(v) + 1];
  std::snprintf(buf, sizeof(buf), "0x%0*llX", static_cast<int>(2 * sizeof(v)),
                static_cast<unsigned long long>(v));
  out += buf;
}

std::string Demangle(const char* name) {
#ifndef __GNUC__
  return name;
#else
  int status = -1;
  // __cxa_demangle hands back memory from malloc.
  const std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                        &std::free);
  if (status != 0 || out == nullptr) {
    return name;
  }
  return std::string(out.get());
#endif
}

// One line per frame: "#3 0x00007FF6A1B2C3D4 vantrel.exe+0x1A2B3", plus the symbol where the system
// knows it. Return addresses point just after their call; addr2line wants the module offset minus one.
std::string FormatFrames(void* const* frames, int count, std::size_t max_bytes) {
  std::string out;
  for (int i = 0; i < count && out.size() < max_bytes; ++i) {
    const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (addr == 0) {
      break;
    }
    if (!out.empty()) {
      out += '\n';
    }
    out += '#';
    out += std::to_string(i);
    out += ' ';
    AppendHex(out, addr);
#ifdef _WIN32
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH];
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(frames[i]), &module) &&
        module != nullptr) {
      const DWORD n = GetModuleFileNameW(module, name, MAX_PATH);
      if (n > 0 && n < MAX_PATH) {
        std::wstring_view path(name, n);
        const std::size_t slash = path.find_last_of(L"\\/");
        out += ' ';
        out += Narrow(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
        out += "+0x";
        char off[24];
        std::snprintf(off, sizeof(off), "%llX",
                      static_cast<unsigned long long>(addr - reinterpret_cast<std::uintptr_t>(module)));
        out += off;
      }
    }
#else
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
      const char* base = std::strrchr(info.dli_fname, '/');
      out += ' ';
      out += base != nullptr ? base + 1 : info.dli_fname;
      char off[24];
      std::snprintf(off, sizeof(off), "+0x%llX",
                    static_cast<unsigned long long>(addr - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
      out += off;
      if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        out += ' ';
        out += Demangle(info.dli_sname);
        std::snprintf(
            off, sizeof(off), "+0x%llX",
            static_cast<unsigned long long>(addr - reinterpret_cast<std::uintptr_t>(info.dli_saddr)));
        out += off;
      }
    }
#endif
  }
  if (out.size() > max_bytes) {
    out.resize(max_bytes);
  }
  return out;
}

// The calling thread's frames from the one that returns to `from` outward (all of them when `from` is not
// among them). Starting at a known return address rather than skipping a count keeps the trace free of
// the capture's own frames whatever the C library, a sanitizer or the inliner put in front.
VT_NOINLINE int CaptureFrames(void** frames, int max, const void* from) {
  void* all[kMaxFrames];
#ifdef _WIN32
  const int n = RtlCaptureStackBackTrace(0, kMaxFrames, all, nullptr);
#else
  const int n = backtrace(all, kMaxFrames);
#endif
  int first = 0;
  while (first < n && all[first] != from) {
    ++first;
  }
  if (first == n) {
    first = 0;
  }
  int count = 0;
  for (int i = first; i < n && count < max; ++i) {
    frames[count++] = all[i];
  }
  return count;
}

#ifdef _WIN32
// Every C++ throw (and rethrow) is raised as a Windows exception, which a vectored handler sees on the
// throwing thread before anything is unwound: MinGW's with the code "GCC" and the unwinder's exception
// header as the only argument, Microsoft's with its own code and the thrown object as second argument.
constexpr DWORD kGccThrow = 0x20474343;
constexpr DWORD kMsvcThrow = 0xE06D7363;

LONG CALLBACK RecordThrow(EXCEPTION_POINTERS* info) {
  if (info == nullptr || info->ExceptionRecord == nullptr) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const EXCEPTION_RECORD* rec = info->ExceptionRecord;
  if (rec->ExceptionCode != kGccThrow && rec->ExceptionCode != kMsvcThrow) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ThrowTrace& t = t_throw;
  // Leave out the dispatcher's frames: start at the one RaiseException returns to.
  void* all[kMaxFrames];
  const int n = RtlCaptureStackBackTrace(0, kMaxFrames, all, nullptr);
  int first = 0;
  while (first < n && all[first] != rec->ExceptionAddress) {
    ++first;
  }
  first = first < n ? first + 1 : 0;
  t.count = 0;
  for (int i = first; i < n; ++i) {
    t.frames[t.count++] = all[i];
  }
  t.object = nullptr;
#ifdef __GNUC__
  // The thrown object sits right behind the unwinder's header (as libstdc++ lays it out).
  if (rec->ExceptionCode == kGccThrow && rec->NumberParameters >= 1 && rec->ExceptionInformation[0] != 0) {
    t.object = reinterpret_cast<const _Unwind_Exception*>(rec->ExceptionInformation[0]) + 1;
  }
#endif
  if (rec->ExceptionCode == kMsvcThrow && rec->NumberParameters >= 3) {
    t.object = reinterpret_cast<const void*>(rec->ExceptionInformation[1]);
  }
  t.type = nullptr;
  return EXCEPTION_CONTINUE_SEARCH;
}

void WatchThrows() {
  static std::once_flag once;
  std::call_once(once, [] { AddVectoredExceptionHandler(0, &RecordThrow); });
}
#else
void WatchThrows() {}
#endif

// The trace for the exception being handled: the one taken at its throw when the last throw on this
// thread is that exception, else the handler's own stack.
std::string CurrentExceptionStack(const void* object, std::size_t max_bytes) {
  const ThrowTrace& t = t_throw;
  bool match = false;
  if (t.count > 0) {
    if (object != nullptr) {
      match = t.object == object;
    } else if (t.type != nullptr) {
#ifdef __GNUC__
      const std::type_info* current = abi::__cxa_current_exception_type();
      match = current != nullptr && *current == *t.type;
#endif
    } else {
      match = true;  // no way to tell: the last throw on this thread is the likely one
    }
  }
  if (match) {
    return FormatFrames(t.frames, t.count, max_bytes);
  }
  return CaptureStack(max_bytes);
}

std::string DescribeUnknown() {
#ifdef __GNUC__
  if (const std::type_info* type = abi::__cxa_current_exception_type(); type != nullptr) {
    return "exception of type " + Demangle(type->name());
  }
#endif
  return "unknown exception";
}

void Report(std::string_view tag, std::string_view value, const std::string& stack) {
  PanicHandler h;
  {
    std::lock_guard<std::mutex> lock(g_handler_mu);
    h = Handler();
  }
  h(tag, value, stack);
}

}  // namespace

void SetPanicHandler(PanicHandler handler) {
  std::lock_guard<std::mutex> lock(g_handler_mu);
  Handler() = handler ? std::move(handler) : PanicHandler(DefaultHandler);
}

VT_NOINLINE std::string CaptureStack(std::size_t max_bytes) {
  void* frames[kMaxFrames];
  const int n = CaptureFrames(frames, kMaxFrames, VT_RETURN_ADDRESS());
  return FormatFrames(frames, n, max_bytes);
}

bool RunGuarded(std::string_view tag, const std::function<void()>& body) {
  WatchThrows();
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    Report(tag, e.what(), CurrentExceptionStack(dynamic_cast<const void*>(&e), kPanicStackBytes));
  } catch (const std::string& s) {
    Report(tag, s, CurrentExceptionStack(&s, kPanicStackBytes));
  } catch (const char* s) {
    Report(tag, s != nullptr ? s : "(null)", CurrentExceptionStack(nullptr, kPanicStackBytes));
  } catch (...) {
    Report(tag, DescribeUnknown(), CurrentExceptionStack(nullptr, kPanicStackBytes));
  }
  return false;
}

void Go(std::string tag, std::function<void()> body) {
  std::thread([tag = std::move(tag), body = std::move(body)] { RunGuarded(tag, body); }).detach();
}

GuardedThread::GuardedThread(std::string tag, std::function<void()> body)
    : t_([tag = std::move(tag), body = std::move(body)] { RunGuarded(tag, body); }) {}

}  // namespace vantrel::base

#if !defined(_WIN32) && defined(__GLIBCXX__)
// Natively every throw passes through __cxa_throw; this definition in the executable takes its place
// (also for the throws inside the shared C++ library, which call it through the dynamic linker), records
// the throwing thread's stack and hands over to the next definition, the C++ library's or a sanitizer's.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, std::type_info*, void (*)(void*));
  static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  vantrel::base::ThrowTrace& t = vantrel::base::t_throw;
  t.count = vantrel::base::CaptureFrames(t.frames, vantrel::base::kMaxFrames, VT_RETURN_ADDRESS());
  t.object = object;
  t.type = type;
  if (next == nullptr) {
    std::abort();
  }
  next(object, type, destroy);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1
#endif
