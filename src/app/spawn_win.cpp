// Win32 side of starting the supervisor: CreateProcessW without a console window and without inherited
// handles; both handles of the child are released at once.
#include <windows.h>

#include "app/supervisor.h"
#include "base/utf.h"
#include "base/win/unique_handle.h"

namespace vantrel::app {
namespace {

// One argument in the form CommandLineToArgvW reads back unchanged.
std::wstring QuoteArg(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

base::Status SpawnDetached(const std::string& exe, const std::vector<std::string>& args) {
  const std::wstring wexe = base::Wide(exe);
  std::wstring cmdline = QuoteArg(wexe);
  for (const std::string& a : args) {
    cmdline += L' ';
    cmdline += QuoteArg(base::Wide(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(wexe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi)) {
    return base::Error::FromWin32("start process", exe, GetLastError());
  }
  // The child is never waited for: both handles go at once.
  base::win::UniqueHandle<base::win::KernelHandleTraits> thread(pi.hThread);
  base::win::UniqueHandle<base::win::KernelHandleTraits> process(pi.hProcess);
  return {};
}

}  // namespace vantrel::app
