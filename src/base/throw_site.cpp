#include "base/throw_site.h"

#include <cstring>
#include <mutex>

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

#include <cstdlib>
#endif

namespace vantrel::base {

namespace {
thread_local ThrowSite t_throw;
}  // namespace

bool ThrowSite::Matches(const void* caught) const {
  if (count == 0) {
    return false;
  }
  if (caught != nullptr) {
    return object == caught;
  }
  if (type != nullptr) {
#ifdef __GNUC__
    const std::type_info* current = abi::__cxa_current_exception_type();
    return current != nullptr && *current == *type;
#else
    return false;
#endif
  }
  return true;  // no way to tell: the latest throw on this thread is the likely one
}

const ThrowSite& LastThrowSite() { return t_throw; }

#ifdef _WIN32
namespace {

// MinGW raises its throws with the code "GCC" and the unwinder's exception header as the only
// argument; Microsoft's run time with its own code and the thrown object as second argument.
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
  ThrowSite& t = t_throw;
  // Taken right here, in chunks (one call takes fewer than 63 frames), then the dispatcher's frames
  // are left out: the trace starts at the one RaiseException returns to.
  int n = 0;
  while (n < kMaxStackFrames) {
    const int want = kMaxStackFrames - n < 62 ? kMaxStackFrames - n : 62;
    const int got =
        RtlCaptureStackBackTrace(static_cast<DWORD>(n), static_cast<DWORD>(want), t.frames + n, nullptr);
    n += got;
    if (got < want) {
      break;
    }
  }
  int first = 0;
  while (first < n && t.frames[first] != rec->ExceptionAddress) {
    ++first;
  }
  first = first < n ? first + 1 : 0;
  std::memmove(t.frames, t.frames + first, static_cast<std::size_t>(n - first) * sizeof(void*));
  t.count = n - first;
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

}  // namespace

void WatchThrows() {
  static std::once_flag once;
  std::call_once(once, [] { AddVectoredExceptionHandler(0, &RecordThrow); });
}
#else
void WatchThrows() {}
#endif

}  // namespace vantrel::base

#if !defined(_WIN32) && defined(__GLIBCXX__)
// Natively every throw passes through __cxa_throw; this definition in the executable takes its place
// (also for the throws inside the shared C++ library, which call it through the dynamic linker), records
// the throwing thread's stack and hands over to the next definition, the C++ library's or a sanitizer's.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, std::type_info*, void (*)(void*));
  static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  vantrel::base::ThrowSite& t = vantrel::base::t_throw;
  t.count =
      vantrel::base::CaptureFrames(t.frames, vantrel::base::kMaxStackFrames, __builtin_return_address(0));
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
