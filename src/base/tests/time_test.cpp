#include "base/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::base {
namespace {

TEST(TimeTest, StampsHaveTheirShapes) {
  const auto t = Clock::now();
  const std::string millis = FormatRFC3339Millis(t, Zone::kNumeric);
  EXPECT_TRUE(std::regex_match(millis, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << millis;
  const std::string zulu = FormatRFC3339Millis(t, Zone::kZulu);
  EXPECT_TRUE(
      std::regex_match(zulu, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")));
  const std::string secs = FormatRFC3339Seconds(t);
  EXPECT_TRUE(std::regex_match(secs, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << secs;
  if (LocalOffsetSeconds(t) == 0) {
    EXPECT_EQ(millis.substr(millis.size() - 6), "+00:00");
    EXPECT_EQ(zulu.back(), 'Z');
  }
}

TEST(TimeTest, MillisecondsAreCutNotRounded) {
  const std::time_t secs = 1765792800;  // a whole second
  const auto t = Clock::from_time_t(secs) + std::chrono::microseconds(999999);
  const std::string s = FormatRFC3339Millis(t, Zone::kNumeric);
  EXPECT_NE(s.find(".999"), std::string::npos) << s;
  const auto before = Clock::from_time_t(secs) - std::chrono::milliseconds(1);
  const std::string b = FormatRFC3339Millis(before, Zone::kNumeric);
  EXPECT_NE(b.find(".999"), std::string::npos) << b;
}

#ifdef _WIN32
// The C run time follows TZ when it is set; the program's stamps follow the system's zone regardless.
TEST(TimeTest, LocalTimeIsTheSystemsWhateverTZSays) {
  TIME_ZONE_INFORMATION tz{};
  const DWORD id = GetTimeZoneInformation(&tz);
  const long bias = tz.Bias + (id == TIME_ZONE_ID_DAYLIGHT   ? tz.DaylightBias
                               : id == TIME_ZONE_ID_STANDARD ? tz.StandardBias
                                                             : 0);
  const int system = static_cast<int>(-bias * 60);
  // A zone the C run time can parse, three hours east of the system's ("VTZ-3" is UTC+3).
  const int crt_hours = system / 3600 + 3;
  const std::string value =
      "VTZ" + std::string(crt_hours >= 0 ? "-" : "+") + std::to_string(std::abs(crt_hours));
  ASSERT_EQ(_putenv_s("TZ", value.c_str()), 0);
  _tzset();
  const auto now = Clock::now();
  const int offset = LocalOffsetSeconds(now);
  const std::string stamp = FormatRFC3339Millis(now, Zone::kNumeric);
  _putenv_s("TZ", "");
  _tzset();

  EXPECT_EQ(offset, system) << "TZ=" << value;
  char want[8];
  std::snprintf(want, sizeof want, "%c%02d:%02d", system < 0 ? '-' : '+', std::abs(system) / 3600,
                std::abs(system) / 60 % 60);
  EXPECT_EQ(stamp.substr(stamp.size() - 6), want) << stamp;
}
#else
TEST(TimeTest, LocalOffsetMatchesTheCLibrary) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
#ifdef _WIN32
  localtime_s(&local, &now);
  gmtime_s(&utc, &now);
#else
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
#endif
  int want = (local.tm_hour - utc.tm_hour) * 3600 + (local.tm_min - utc.tm_min) * 60;
  const int day = local.tm_yday - utc.tm_yday;
  if (day == 1 || day < -1) {
    want += 86400;
  } else if (day == -1 || day > 1) {
    want -= 86400;
  }
  EXPECT_EQ(LocalOffsetSeconds(Clock::from_time_t(now)), want);
  const std::string s = FormatRFC3339Millis(Clock::from_time_t(now), Zone::kNumeric);
  char hh[8];
  std::snprintf(hh, sizeof hh, "%02d:%02d", local.tm_hour, local.tm_min);
  EXPECT_EQ(s.substr(11, 5), hh);
}
#endif

}  // namespace
}  // namespace vantrel::base
