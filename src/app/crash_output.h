// The process's fatal-crash report: when a failure ends the process (an exception nobody caught, or
// std::terminate), its message and stack trace go to standard error and to the end of
// "core-crash.log" in the data folder's "logs" folder. Installed once by the entry on the main thread;
// the report itself is written by whichever thread fails.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::app {

inline constexpr std::string_view kCoreCrashFileName = "core-crash.log";

// Creates the "logs" folder and opens "core-crash.log" for appending; on any error it gives up
// silently and reports reach standard error only.
void InstallCrashOutput(const std::string& data_dir);

// The report text: "fatal error: <what>" and the stack, one frame a line, ending in a line end.
std::string FormatCrashReport(std::string_view what, std::string_view stack);

}  // namespace vantrel::app
