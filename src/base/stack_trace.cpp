#include "base/stack_trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef __GNUC__
#include <cxxabi.h>
#endif
#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#else
#include <dlfcn.h>
#include <execinfo.h>
#endif

#include "base/text.h"

#if defined(_MSC_VER)
#include <intrin.h>
#define VT_NOINLINE __declspec(noinline)
#define VT_RETURN_ADDRESS() _ReturnAddress()
#else
#define VT_NOINLINE __attribute__((noinline))
#define VT_RETURN_ADDRESS() __builtin_return_address(0)
#endif

namespace vantrel::base {
namespace {

#ifndef _WIN32
// Symbol names come from dladdr only where there is one.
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
#endif

// Every frame of the calling thread up to `max`, the innermost (this function's caller's callee) first.
VT_NOINLINE int AllFrames(void** frames, int max) {
#ifdef _WIN32
  // One call takes fewer than 63 frames; later chunks skip what the earlier ones took. Each call walks
  // from the top again, which for a thousand frames is still far below a millisecond.
  constexpr int kChunk = 62;
  int n = 0;
  while (n < max) {
    const int want = std::min(kChunk, max - n);
    const int got =
        RtlCaptureStackBackTrace(static_cast<DWORD>(n), static_cast<DWORD>(want), frames + n, nullptr);
    n += got;
    if (got < want) {
      break;
    }
  }
  return n;
#else
  return backtrace(frames, max);
#endif
}

}  // namespace

VT_NOINLINE int CaptureFrames(void** frames, int max, const void* from) {
  const int n = AllFrames(frames, max);
  int first = 0;
  while (first < n && frames[first] != from) {
    ++first;
  }
  if (first == n) {
    return n;
  }
  std::memmove(frames, frames + first, static_cast<std::size_t>(n - first) * sizeof(void*));
  return n - first;
}

// Return addresses point just after their call; addr2line wants the module offset minus one.
std::string FormatFrames(void* const* frames, int count, std::size_t max_bytes) {
  std::string out;
  for (int i = 0; i < count && out.size() < max_bytes; ++i) {
    const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (addr == 0) {
      continue;  // a walk through the exception dispatcher may yield an empty frame; the rest is valid
    }
    if (!out.empty()) {
      out += '\n';
    }
    out += '#';
    out += std::to_string(i);
    out += " 0x";
    AppendHex(out, addr, static_cast<int>(2 * sizeof(addr)));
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
        AppendHex(out, addr - reinterpret_cast<std::uintptr_t>(module), 1);
      }
    }
#else
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
      const char* base = std::strrchr(info.dli_fname, '/');
      out += ' ';
      out += base != nullptr ? base + 1 : info.dli_fname;
      out += "+0x";
      AppendHex(out, addr - reinterpret_cast<std::uintptr_t>(info.dli_fbase), 1);
      if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        out += ' ';
        out += Demangle(info.dli_sname);
        out += "+0x";
        AppendHex(out, addr - reinterpret_cast<std::uintptr_t>(info.dli_saddr), 1);
      }
    }
#endif
  }
  if (out.size() > max_bytes) {
    out.resize(max_bytes);
  }
  return out;
}

VT_NOINLINE std::string CaptureStack(std::size_t max_bytes) {
  // On the heap: the trace may be taken on a thread with little stack left.
  const std::unique_ptr<void*[]> frames(new void*[kMaxStackFrames]);
  const int n = CaptureFrames(frames.get(), kMaxStackFrames, VT_RETURN_ADDRESS());
  return FormatFrames(frames.get(), n, max_bytes);
}

}  // namespace vantrel::base
