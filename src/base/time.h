// Wall-clock time stamps in the forms the program's files use. Local time is the system's: on Windows
// its time-zone settings (whatever a TZ variable says), elsewhere the C library's. Pure functions; any
// thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vantrel::base {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

enum class Zone {
  kZulu,     // "Z" when the local offset is zero, "+08:00" otherwise
  kNumeric,  // always a numeric offset, "+00:00" included
};

// Local time as RFC 3339 with exactly three fractional digits (milliseconds cut, not rounded):
// "2026-12-15T10:00:00.123+08:00".
std::string FormatRFC3339Millis(TimePoint t, Zone zone);
// The same into `buf` without allocating, for writers that must not (a crash handler); returns the
// length, 0 when `cap` is too small. kMaxStampBytes is always enough.
inline constexpr std::size_t kMaxStampBytes = 64;
std::size_t FormatRFC3339Millis(char* buf, std::size_t cap, TimePoint t, Zone zone);
// Local time as RFC 3339 to whole seconds: "2026-12-15T10:00:00+08:00" or "...Z" for UTC.
std::string FormatRFC3339Seconds(TimePoint t);
// The local zone's offset from UTC at `t`, in seconds east of UTC.
int LocalOffsetSeconds(TimePoint t);

}  // namespace vantrel::base
