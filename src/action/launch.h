// The "launch_application" action kind: starts a program (or opens any file) by its absolute Windows
// path with optional arguments, through the shell. Stateless; any number may run at once.
#pragma once

#include <memory>
#include <string_view>

#include "action/action.h"
#include "platform/shell.h"

namespace vantrel::action {

// Identities of Validate's refusals, for the settings window's own words.
inline constexpr base::ErrorKind kLaunchPathMissing{"launch path missing"};
inline constexpr base::ErrorKind kLaunchPathNotAbsolute{"launch path not absolute"};
inline constexpr base::ErrorKind kLaunchPathUnreachable{"launch path unreachable"};
inline constexpr base::ErrorKind kLaunchPathIsFolder{"launch path is a folder"};

// A drive path ("C:\..." or the drive-relative "C:x") or a UNC path ("\\server\share\..."), judged on
// the text as given: at least two characters, an ASCII letter and a colon, or two backslashes.
bool IsAbsoluteWindowsPath(std::string_view path);

// Validate: "launch_application: missing param \"path\"" (kLaunchPathMissing), "launch_application:
// path must be absolute: %q" (kLaunchPathNotAbsolute), "launch_application: %q: %v" (the file-system
// error; kLaunchPathUnreachable), "launch_application: %q is a directory, want executable"
// (kLaunchPathIsFolder). Execute: OpenPathWithArgs(*shell, path, args), its error unchanged. `shell` is
// null for an action that is only validated, never run; else it outlives the action.
std::shared_ptr<Action> NewLaunchAction(platform::ShellLauncher* shell);

// The kind's descriptor ("启动程序": "path", "args"), its actions launching through `shell`.
Kind LaunchKind(platform::ShellLauncher* shell);

}  // namespace vantrel::action
