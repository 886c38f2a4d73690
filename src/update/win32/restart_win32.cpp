// The successor is told whom to wait for through an environment variable holding the predecessor's
// process id. It waits during static initialisation, before the entry runs, so that nothing of the
// program (log, lock, supervisor start) happens while the predecessor is still on its way out.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "update/restart.h"

namespace vantrel::update {
namespace {

constexpr wchar_t kPredecessorVar[] = L"VANTREL_UPDATE_PREDECESSOR";
// Long enough for an orderly stop of the runtime; a predecessor that hangs longer is not waited for.
constexpr DWORD kPredecessorPatienceMs = 30000;

struct WaitForPredecessor {
  WaitForPredecessor() {
    wchar_t buf[32] = {};
    const DWORD n = ::GetEnvironmentVariableW(kPredecessorVar, buf, 32);
    if (n == 0 || n >= 32) {
      return;
    }
    // Our own children (launched programs, the next update) must not inherit it.
    ::SetEnvironmentVariableW(kPredecessorVar, nullptr);
    const DWORD pid = std::wcstoul(buf, nullptr, 10);
    base::win::UniqueKernelHandle h(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (h) {
      ::WaitForSingleObject(h.Get(), kPredecessorPatienceMs);
    }
  }
};
const WaitForPredecessor wait_for_predecessor;

// This process's environment with the predecessor variable added, as CreateProcessW takes it.
std::vector<wchar_t> SuccessorEnvironment() {
  std::vector<wchar_t> env;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    const wchar_t* p = block;
    while (*p != L'\0') {
      const size_t len = std::wcslen(p);
      const size_t name_len = std::wcslen(kPredecessorVar);
      if (std::wcsncmp(p, kPredecessorVar, name_len) != 0 || p[name_len] != L'=') {
        env.insert(env.end(), p, p + len + 1);
      }
      p += len + 1;
    }
    ::FreeEnvironmentStringsW(block);
  }
  const std::wstring var = std::wstring(kPredecessorVar) + L"=" + std::to_wstring(::GetCurrentProcessId());
  env.insert(env.end(), var.c_str(), var.c_str() + var.size() + 1);
  env.push_back(L'\0');
  return env;
}

}  // namespace

base::Status StartSuccessor(const std::string& exe) {
  const std::wstring app = base::Wide(exe);
  std::wstring cmd = L"\"" + app + L"\"";
  std::vector<wchar_t> env = SuccessorEnvironment();
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        env.data(), nullptr, &si, &pi)) {
    return base::Error::FromWin32("start", exe, ::GetLastError());
  }
  base::win::UniqueKernelHandle process(pi.hProcess);
  base::win::UniqueKernelHandle thread(pi.hThread);
  return {};
}

void EndForRestart() { ::ExitProcess(0); }

}  // namespace vantrel::update
