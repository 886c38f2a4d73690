#include "base/time.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::base {
namespace {

struct Broken {
  std::tm tm{};
  int offset = 0;  // seconds east of UTC
};

#ifdef _WIN32
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

std::int64_t Ticks(const SYSTEMTIME& st) {
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The system's own zone rules: the C run time's localtime_s would follow a TZ variable when one is set
// (and read "Asia/Kolkata", which it cannot parse, as UTC), so stamps would lie whatever the system says.
// The zone's rules for the stamp's own year decide about daylight saving time.
bool SystemLocal(std::time_t secs, SYSTEMTIME* local, int* offset) {
  const std::int64_t ticks = static_cast<std::int64_t>(secs) * kTicksPerSecond + kUnixEpochTicks;
  FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&ft, &utc)) {
    return false;
  }
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  TIME_ZONE_INFORMATION zone{};
  if (GetDynamicTimeZoneInformation(&dynamic) == TIME_ZONE_ID_INVALID ||
      !GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone)) {
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
      return false;
    }
  }
  if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, local)) {
    return false;
  }
  *offset = static_cast<int>((Ticks(*local) - ticks) / kTicksPerSecond);
  return true;
}
#endif

Broken LocalBroken(std::time_t secs) {
  Broken b;
#ifdef _WIN32
  SYSTEMTIME local{};
  if (SystemLocal(secs, &local, &b.offset)) {
    b.tm.tm_year = local.wYear - 1900;
    b.tm.tm_mon = local.wMonth - 1;
    b.tm.tm_mday = local.wDay;
    b.tm.tm_hour = local.wHour;
    b.tm.tm_min = local.wMinute;
    b.tm.tm_sec = local.wSecond;
  } else {
    gmtime_s(&b.tm, &secs);  // no zone to be had: UTC, and say so
    b.offset = 0;
  }
#else
  localtime_r(&secs, &b.tm);
  b.offset = static_cast<int>(b.tm.tm_gmtoff);
#endif
  return b;
}

// Writes the stamp into `buf` without allocating (the crash guard writes stamps on threads that may
// have no heap or stack to spare); returns its length, 0 when `cap` is too small.
std::size_t Stamp(char* buf, std::size_t cap, TimePoint t, bool millis, Zone zone) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  if (secs > since) {
    secs -= seconds(1);  // floor for times before the epoch
  }
  const auto ms = duration_cast<milliseconds>(since - secs).count();
  const Broken b = LocalBroken(static_cast<std::time_t>(secs.count()));
  int n = std::snprintf(buf, cap, "%04d-%02d-%02dT%02d:%02d:%02d", b.tm.tm_year + 1900, b.tm.tm_mon + 1,
                        b.tm.tm_mday, b.tm.tm_hour, b.tm.tm_min, b.tm.tm_sec);
  auto more = [&](int m) { n = (n < 0 || m < 0) ? -1 : n + m; };
  if (millis && n >= 0 && static_cast<std::size_t>(n) < cap) {
    more(std::snprintf(buf + n, cap - static_cast<std::size_t>(n), ".%03d", static_cast<int>(ms)));
  }
  if (n >= 0 && static_cast<std::size_t>(n) < cap) {
    if (b.offset == 0 && zone == Zone::kZulu) {
      more(std::snprintf(buf + n, cap - static_cast<std::size_t>(n), "Z"));
    } else {
      const int off = b.offset < 0 ? -b.offset : b.offset;
      more(std::snprintf(buf + n, cap - static_cast<std::size_t>(n), "%c%02d:%02d", b.offset < 0 ? '-' : '+',
                         off / 3600, (off / 60) % 60));
    }
  }
  if (n < 0 || static_cast<std::size_t>(n) >= cap) {
    return 0;
  }
  return static_cast<std::size_t>(n);
}

std::string Stamp(TimePoint t, bool millis, Zone zone) {
  char buf[kMaxStampBytes];
  return std::string(buf, Stamp(buf, sizeof buf, t, millis, zone));
}

}  // namespace

std::string FormatRFC3339Millis(TimePoint t, Zone zone) { return Stamp(t, true, zone); }

std::size_t FormatRFC3339Millis(char* buf, std::size_t cap, TimePoint t, Zone zone) {
  return Stamp(buf, cap, t, true, zone);
}

std::string FormatRFC3339Seconds(TimePoint t) { return Stamp(t, false, Zone::kZulu); }

int LocalOffsetSeconds(TimePoint t) {
  using namespace std::chrono;
  return LocalBroken(static_cast<std::time_t>(duration_cast<seconds>(t.time_since_epoch()).count())).offset;
}

}  // namespace vantrel::base
