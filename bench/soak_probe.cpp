// The soak run's eyes and hand inside Wine: reads a running program's figures from outside, as Task
// Manager does, and closes its settings window the way the title bar's close button does. Built by
// bench/soak.sh with the cross compiler.
//   soak_probe.exe figures NAME   one line for the oldest process named NAME (the first instance; a
//                                 second start lives for a moment only): pid, private bytes, committed
//                                 private bytes, working set, handles, threads (a Toolhelp count)
//   soak_probe.exe handles NAME   the process's handles by type and object name, one "count type name"
//                                 line each: which kind grows when the count does
//   soak_probe.exe close NAME     posts WM_CLOSE to NAME's visible settings window; exit 0 when there
//                                 was one, 3 when a dialog of that title (a question) is open instead,
//                                 4 when none is open
// Exit 1 when no such process runs, 2 on a usage error.
// Wine 8 answers two of the usual calls with zeros for every process: PrivateUsage (it fills only
// PagefileUsage, the same commit figure on Windows, from the process's anonymous resident memory) and
// GetProcessHandleCount (a stub). So a zero private figure falls back to PagefileUsage, and a zero
// handle count to the process's entries in the system handle table, which Wine does keep.
#include <windows.h>
// After windows.h:
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/win/unique_handle.h"

namespace {

using vantrel::base::win::UniqueFileHandle;  // a Toolhelp snapshot
using vantrel::base::win::UniqueKernelHandle;

constexpr wchar_t kSettingsTitle[] = L"Vantrel \u00b7 \u8bbe\u7f6e";

ULONGLONG CreatedAt(DWORD pid) {
  UniqueKernelHandle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  FILETIME created{}, exited, kernel, user;
  if (!p || !GetProcessTimes(p.Get(), &created, &exited, &kernel, &user)) {
    return ~0ULL;
  }
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The oldest process with this executable name, 0 when none runs.
DWORD FindProcess(const wchar_t* name) {
  UniqueFileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) {
    return 0;
  }
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  DWORD best = 0;
  ULONGLONG best_at = ~0ULL;
  for (BOOL ok = Process32FirstW(snap.Get(), &e); ok; ok = Process32NextW(snap.Get(), &e)) {
    if (_wcsicmp(e.szExeFile, name) != 0) {
      continue;
    }
    const ULONGLONG at = CreatedAt(e.th32ProcessID);
    if (best == 0 || at < best_at) {
      best = e.th32ProcessID;
      best_at = at;
    }
  }
  return best;
}

int Threads(DWORD pid) {
  UniqueFileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snap) {
    return -1;
  }
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  int n = 0;
  for (BOOL ok = Thread32First(snap.Get(), &t); ok; ok = Thread32Next(snap.Get(), &t)) {
    n += t.th32OwnerProcessID == pid ? 1 : 0;
  }
  return n;
}

// The process's entries in the system handle table (SystemExtendedHandleInformation); nullopt when the
// table cannot be read.
struct HandleEntry {
  void* object;
  ULONG_PTR pid;
  ULONG_PTR value;
  ULONG access;
  USHORT creator_back_trace;
  USHORT type;
  ULONG attributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

template <typename Fn>
Fn Ntdll(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::optional<std::vector<HandleEntry>> HandlesOf(DWORD pid) {
  using QueryFn = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  const auto query = Ntdll<QueryFn>("NtQuerySystemInformation");
  if (query == nullptr) {
    return std::nullopt;
  }
  constexpr ULONG kExtendedHandleInformation = 64;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);
  std::vector<char> buf(1 << 20);
  LONG st;
  ULONG got = 0;
  while ((st = query(kExtendedHandleInformation, buf.data(), static_cast<ULONG>(buf.size()), &got)) ==
         kInfoLengthMismatch) {
    buf.resize(buf.size() * 2);
  }
  if (st != 0) {
    return std::nullopt;
  }
  std::vector<HandleEntry> mine;
  const auto* table = reinterpret_cast<const HandleTable*>(buf.data());
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].pid == pid) {
      mine.push_back(table->entries[i]);
    }
  }
  return mine;
}

// The object type or name (NtQueryObject's first or second class) of another process's handle,
// through a copy of it.
std::wstring Describe(HANDLE process, const HandleEntry& e, ULONG what) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(e.value), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return L"(not-duplicable)";
  }
  const UniqueKernelHandle owned(copy);
  using QueryFn = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
  const auto query = Ntdll<QueryFn>("NtQueryObject");
  struct Text {
    USHORT length;
    USHORT max_length;
    wchar_t* text;
  };
  alignas(8) char buf[2048] = {};
  if (query == nullptr || query(copy, what, buf, sizeof buf, nullptr) != 0) {
    return L"(unknown)";
  }
  const auto* t = reinterpret_cast<const Text*>(buf);
  return t->text != nullptr ? std::wstring(t->text, t->length / sizeof(wchar_t)) : std::wstring();
}

constexpr ULONG kObjectNameInformation = 1;
constexpr ULONG kObjectTypeInformation = 2;

int HandleKinds(DWORD pid) {
  UniqueKernelHandle p(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  if (!p) {
    std::printf("error=open-process code=%lu\n", GetLastError());
    return 1;
  }
  const auto handles = HandlesOf(pid);
  if (!handles) {
    std::printf("error=no-handle-table\n");
    return 1;
  }
  std::map<std::wstring, int> kinds;
  for (const HandleEntry& e : *handles) {
    ++kinds[Describe(p.Get(), e, kObjectTypeInformation) + L" " +
            Describe(p.Get(), e, kObjectNameInformation)];
  }
  for (const auto& [kind, n] : kinds) {
    std::printf("%d %ls\n", n, kind.c_str());
  }
  return 0;
}

// Private memory the process has committed, summed over its address space.
unsigned long long CommittedPrivate(HANDLE process) {
  unsigned long long sum = 0;
  MEMORY_BASIC_INFORMATION mbi{};
  const char* at = nullptr;
  while (VirtualQueryEx(process, at, &mbi, sizeof mbi) == sizeof mbi) {
    if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) {
      sum += mbi.RegionSize;
    }
    const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= at) {
      break;
    }
    at = next;
  }
  return sum;
}

int Figures(DWORD pid) {
  UniqueKernelHandle p(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!p) {
    std::printf("error=open-process code=%lu\n", GetLastError());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS_EX mem{};
  mem.cb = sizeof mem;
  GetProcessMemoryInfo(p.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof mem);
  const unsigned long long priv = mem.PrivateUsage != 0 ? mem.PrivateUsage : mem.PagefileUsage;
  DWORD counted = 0;
  GetProcessHandleCount(p.Get(), &counted);
  long handles = static_cast<long>(counted);
  if (counted == 0) {
    const auto table = HandlesOf(pid);
    handles = table ? static_cast<long>(table->size()) : -1;
  }
  std::printf("pid=%lu private=%llu committed=%llu working_set=%llu handles=%ld threads=%d\n", pid, priv,
              CommittedPrivate(p.Get()), static_cast<unsigned long long>(mem.WorkingSetSize), handles,
              Threads(pid));
  return 0;
}

struct CloseSearch {
  DWORD pid;
  int closed = 0;
  int dialogs = 0;
};

BOOL CALLBACK CloseSettings(HWND w, LPARAM arg) {
  auto* s = reinterpret_cast<CloseSearch*>(arg);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t title[64] = {};
  if (owner != s->pid || !IsWindowVisible(w) || GetWindowTextW(w, title, 64) == 0 ||
      std::wcscmp(title, kSettingsTitle) != 0) {
    return TRUE;
  }
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  // The save question shares the window's title; closing it would answer for the user.
  if (std::wcscmp(cls, L"#32770") == 0) {
    ++s->dialogs;
    return TRUE;
  }
  PostMessageW(w, WM_CLOSE, 0, 0);
  ++s->closed;
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    return 2;
  }
  const DWORD pid = FindProcess(argv[2]);
  if (pid == 0) {
    std::printf("error=no-process\n");
    return 1;
  }
  if (std::wcscmp(argv[1], L"figures") == 0) {
    return Figures(pid);
  }
  if (std::wcscmp(argv[1], L"handles") == 0) {
    return HandleKinds(pid);
  }
  if (std::wcscmp(argv[1], L"close") == 0) {
    CloseSearch s{pid};
    EnumWindows(CloseSettings, reinterpret_cast<LPARAM>(&s));
    std::printf("closed=%d dialogs=%d\n", s.closed, s.dialogs);
    return s.dialogs > 0 ? 3 : s.closed > 0 ? 0 : 4;
  }
  return 2;
}
