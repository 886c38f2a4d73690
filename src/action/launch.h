// The "launch_application" action kind: starts a program (or opens any file) by its absolute Windows
// path with optional arguments, through the shell. Stateless; any number may run at once.
#pragma once

#include <memory>
#include <string_view>

#include "action/action.h"

namespace vantrel::action {

// A drive path ("C:\..." or the drive-relative "C:x") or a UNC path ("\\server\share\..."), judged on
// the text as given: at least two characters, an ASCII letter and a colon, or two backslashes.
bool IsAbsoluteWindowsPath(std::string_view path);

// Validate: "launch_application: missing param \"path\"", "launch_application: path must be absolute:
// %q", "launch_application: %q: %v" (the file-system error), "launch_application: %q is a directory,
// want executable". Execute: OpenPathWithArgs(path, args), its error unchanged.
std::shared_ptr<Action> NewLaunchAction();

}  // namespace vantrel::action
