#include "base/time.h"

#include <cstdio>
#include <ctime>

namespace vantrel::base {
namespace {

struct Broken {
  std::tm tm{};
  int offset = 0;  // seconds east of UTC
};

Broken LocalBroken(std::time_t secs) {
  Broken b;
#ifdef _WIN32
  localtime_s(&b.tm, &secs);
  std::tm copy = b.tm;
  const std::time_t as_utc = _mkgmtime(&copy);
  b.offset = static_cast<int>(as_utc - secs);
#else
  localtime_r(&secs, &b.tm);
  b.offset = static_cast<int>(b.tm.tm_gmtoff);
#endif
  return b;
}

std::string Stamp(TimePoint t, bool millis, Zone zone) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  if (secs > since) {
    secs -= seconds(1);  // floor for times before the epoch
  }
  const auto ms = duration_cast<milliseconds>(since - secs).count();
  const Broken b = LocalBroken(static_cast<std::time_t>(secs.count()));
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", b.tm.tm_year + 1900, b.tm.tm_mon + 1,
                        b.tm.tm_mday, b.tm.tm_hour, b.tm.tm_min, b.tm.tm_sec);
  std::string out(buf, static_cast<std::size_t>(n));
  if (millis) {
    n = std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (b.offset == 0 && zone == Zone::kZulu) {
    out += 'Z';
  } else {
    const int off = b.offset < 0 ? -b.offset : b.offset;
    n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", b.offset < 0 ? '-' : '+', off / 3600, (off / 60) % 60);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::string FormatRFC3339Millis(TimePoint t, Zone zone) { return Stamp(t, true, zone); }

std::string FormatRFC3339Seconds(TimePoint t) { return Stamp(t, false, Zone::kZulu); }

int LocalOffsetSeconds(TimePoint t) {
  using namespace std::chrono;
  return LocalBroken(static_cast<std::time_t>(duration_cast<seconds>(t.time_since_epoch()).count())).offset;
}

}  // namespace vantrel::base
