// Win32 side of the shell launch.
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <cstdint>

#include "base/utf.h"
#include "platform/shell.h"

namespace vantrel::platform {
namespace {

class ShellExecuteLauncher : public ShellLauncher {
 public:
  long long Open(const std::string& path, const std::string& args) override {
    const std::wstring wpath = base::Wide(path);
    const std::wstring wargs = base::Wide(args);
    HINSTANCE r = ShellExecuteW(nullptr, L"open", wpath.c_str(), args.empty() ? nullptr : wargs.c_str(),
                                nullptr, SW_SHOWNORMAL);
    return static_cast<long long>(reinterpret_cast<std::intptr_t>(r));
  }
};

}  // namespace

std::unique_ptr<ShellLauncher> NewSystemShellLauncher() { return std::make_unique<ShellExecuteLauncher>(); }

}  // namespace vantrel::platform
