// Shell launches: opening a program, document or folder by path with the shell's "open" verb, as the
// launch action, the tray menu and the settings window do. On Windows through ShellExecuteW; native
// builds only record the request (see ShellOpenRequests). The path is passed unchanged: no quoting, no
// environment expansion, no working folder. Any thread; the call returns once the shell has answered.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

// Errors: "shell execute %q: %w" when path or args cannot be converted (a NUL character), "shell
// execute %q failed: code %d" with the shell's answer when it is 32 or less (2: file not found, 5:
// access denied).
base::Status OpenPathWithArgs(const std::string& path, const std::string& args);
base::Status OpenPath(const std::string& path);

// Native builds: the requests so far, path and arguments; a path that does not exist is answered with
// code 2 and not recorded. Empty on Windows.
struct ShellOpenRequest {
  std::string path;
  std::string args;
  friend bool operator==(const ShellOpenRequest&, const ShellOpenRequest&) = default;
};
std::vector<ShellOpenRequest> ShellOpenRequests();

}  // namespace vantrel::platform
