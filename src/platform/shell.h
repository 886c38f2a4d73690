// Shell launches: opening a program, document or folder by path with the shell's "open" verb, as the
// launch action, the tray menu and the settings window do. On Windows through ShellExecuteW; native
// builds only record the request (see ShellOpenRequests). The path is passed unchanged: no quoting, no
// environment expansion, no working folder. Any thread; the call returns once the shell has answered.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

// What the shell answered, as far as the user can act on it.
inline constexpr base::ErrorKind kShellNotFound{"shell: file not found"};
inline constexpr base::ErrorKind kShellAccessDenied{"shell: access denied"};
inline constexpr base::ErrorKind kShellNoAssociation{"shell: no program associated"};

// Errors: "shell execute %q: %w" when path or args cannot be converted (a NUL character), "shell
// execute %q failed: code %d" with the shell's answer when it is 32 or less (2 and 3: not found, kind
// kShellNotFound; 5: access denied, kShellAccessDenied; 27 and 31: no program is associated with the
// file's type, kShellNoAssociation).
base::Status OpenPathWithArgs(const std::string& path, const std::string& args);
base::Status OpenPath(const std::string& path);

// Opens a document the user asked to see: with the program associated with its type, and in Notepad
// where none is (common for ".json" files). Errors as OpenPathWithArgs, of the first attempt when Notepad
// was not tried.
base::Status OpenDocument(const std::string& path);

// The reason of a failed open in words for the user ("找不到该文件" ...).
std::string DescribeOpenFailure(const base::Error& err);

// Native builds: the requests so far, path and arguments; a path that does not exist is answered with
// code 2 and not recorded, a bare program name ("notepad.exe") is taken as found on the search path, and
// a file whose name ends in an extension passed to SetUnassociatedExtension is answered with code 31
// (no association) and not recorded. Empty on Windows.
struct ShellOpenRequest {
  std::string path;
  std::string args;
  friend bool operator==(const ShellOpenRequest&, const ShellOpenRequest&) = default;
};
std::vector<ShellOpenRequest> ShellOpenRequests();
// Native builds: files ending in `ext` (".json") have no associated program; empty clears. No effect on
// Windows.
void SetUnassociatedExtension(const std::string& ext);

}  // namespace vantrel::platform
