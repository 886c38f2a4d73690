// Text forms used in "watchdog.log": time stamps, durations, exit statuses, and the name tests of the
// suspect snapshot. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system.h"

namespace vantrel::watchdog {

// "2026-03-01T08:05:09.042+08:00": RFC 3339 with milliseconds and a numeric offset, also for UTC.
std::string FormatStamp(const LocalTime& t);
// The current local time in that form (`nowStamp`).
std::string NowStamp(System& sys);
// "08:05:09", or "?" when the epoch is 0 or less.
std::string FormatClock(System& sys, double epoch);
// Whole seconds as hours, minutes and seconds with unit letters, leading zero units left out:
// 0s, 3s, 1m5s, 2h0m0s.
std::string FormatDuration(std::int64_t seconds);
// Seconds rounded to the nearest whole second, halves away from zero.
std::int64_t RoundSeconds(double seconds);
// What the wait reports for a non-zero exit code: "exit status 1", "exit status 0xc0000005".
std::string ExitStatusText(std::uint32_t code);

// True when `fragment` occurs in `text` with only ASCII A-Z folded to lower case.
bool ContainsFold(std::string_view text, std::string_view fragment);
// True when `a` and `b` are equal with only ASCII A-Z folded to lower case: how two spellings of one
// of our file names ("Vantrel.exe", "vantrel.EXE") compare on Windows.
bool EqualsFold(std::string_view a, std::string_view b);
// True when `name` contains one of the suspect fragments (security, cleaning, optimisation and
// vendor-utility programs).
bool IsSuspicious(std::string_view name);

// printf into a std::string.
std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Joins a folder and a name with a backslash (a bare name when the folder is empty).
std::string JoinPath(const std::string& dir, const std::string& name);
// The folder part of a path ("" when it has none).
std::string DirName(const std::string& path);
// The file-name part of a path.
std::string BaseName(const std::string& path);

}  // namespace vantrel::watchdog
