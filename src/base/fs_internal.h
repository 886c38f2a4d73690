// What the portable half of the file functions (fs.cpp) asks of the system: defined once per system,
// in fs_posix.cpp and fs_win.cpp. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantrel::base::fs_internal {

// Makes one folder whose parent exists; one that exists already is fine.
Status MakeOneDir(const std::string& path);

// Seeds the names of temporary files, so that two processes do not start from the same name.
unsigned ProcessId();

// Path spelling: which characters separate the parts, which one this system writes, and whether a
// folder name alone names a drive's current folder (and so needs the separator to name its root).
bool IsSeparator(char c);
char Separator();
bool IsDriveOnly(std::string_view dir);

}  // namespace vantrel::base::fs_internal
