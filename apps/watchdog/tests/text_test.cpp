#include "text.h"

#include <gtest/gtest.h>

#include "options.h"

namespace vantrel::watchdog {
namespace {

TEST(TextTest, StampsDurationsAndExitStatuses) {
  EXPECT_EQ(FormatStamp({2026, 3, 1, 8, 5, 9, 42, 480}), "2026-03-01T08:05:09.042+08:00");
  EXPECT_EQ(FormatStamp({2026, 12, 31, 23, 59, 59, 999, 0}), "2026-12-31T23:59:59.999+00:00");
  EXPECT_EQ(FormatStamp({2026, 1, 2, 3, 4, 5, 6, -330}), "2026-01-02T03:04:05.006-05:30");

  const std::pair<std::int64_t, const char*> durations[] = {
      {0, "0s"},    {3, "3s"},        {10, "10s"},      {59, "59s"},
      {65, "1m5s"}, {3600, "1h0m0s"}, {7200, "2h0m0s"}, {3725, "1h2m5s"}};
  for (const auto& [s, text] : durations) {
    EXPECT_EQ(FormatDuration(s), text);
  }
  EXPECT_EQ(RoundSeconds(29.4), 29);
  EXPECT_EQ(RoundSeconds(29.5), 30);
  EXPECT_EQ(RoundSeconds(29.6), 30);

  EXPECT_EQ(ExitStatusText(1), "exit status 1");
  EXPECT_EQ(ExitStatusText(65535), "exit status 65535");
  EXPECT_EQ(ExitStatusText(65536), "exit status 0x10000");
  EXPECT_EQ(ExitStatusText(0xC0000005), "exit status 0xc0000005");
}

TEST(TextTest, SuspectNamesFoldOnlyAsciiCapitals) {
  EXPECT_TRUE(IsSuspicious("QuickLook.exe"));
  EXPECT_TRUE(IsSuspicious("360tray.exe"));
  EXPECT_TRUE(IsSuspicious("HipsDaemon.exe"));
  EXPECT_TRUE(IsSuspicious("MSPCManager.exe"));
  EXPECT_FALSE(IsSuspicious("notepad.exe"));
  EXPECT_FALSE(IsSuspicious("Vantrel.exe"));
  EXPECT_FALSE(IsSuspicious("36"));
  EXPECT_TRUE(ContainsFold("abc", ""));
  EXPECT_TRUE(ContainsFold("xxCLEANERxx", "cleaner"));
  EXPECT_FALSE(ContainsFold("QUİCK", "quick"));  // dotted capital I is not folded
}

TEST(TextTest, Paths) {
  EXPECT_EQ(JoinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("C:\\", "b"), "C:\\b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(DirName("C:\\a\\Vantrel.exe"), "C:\\a");
  EXPECT_EQ(DirName("C:\\Vantrel.exe"), "C:\\");
  EXPECT_EQ(DirName("Vantrel.exe"), "");
  EXPECT_EQ(DirName("dir/Vantrel.exe"), "dir");
  EXPECT_EQ(BaseName("C:\\a/b\\Vantrel.exe"), "Vantrel.exe");
}

TEST(OptionsTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool runs;
    bool supervise;
    std::string app;
    int exit_code;
    std::string first_line;
  };
  const Case cases[] = {
      {{}, true, false, "", 0, ""},
      {{"-supervise"}, true, true, "", 0, ""},
      {{"--supervise", "-app", "C:\\x\\V.exe"}, true, true, "C:\\x\\V.exe", 0, ""},
      {{"-app=C:\\x y\\V.exe", "-supervise=false"}, true, false, "C:\\x y\\V.exe", 0, ""},
      {{"-app", "-supervise"}, true, false, "-supervise", 0, ""},  // a value may start with a dash
      {{"-supervise", "rest", "-bogus"}, true, true, "", 0, ""},   // arguments after the options are ignored
      {{"-supervise", "--", "-bogus"}, true, true, "", 0, ""},
      {{"-bogus"}, false, false, "", 2, "flag provided but not defined: -bogus"},
      {{"-app"}, false, false, "", 2, "flag needs an argument: -app"},
      {{"-supervise=maybe"},
       false,
       false,
       "",
       2,
       "invalid boolean value \"maybe\" for -supervise: parse error"},
      {{"---x"}, false, false, "", 2, "bad flag syntax: ---x"},
      {{"-h"}, false, false, "", 0, "Usage of watchdog.exe:"},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = ParseOptions(c.args);
    ASSERT_EQ(p.options.has_value(), c.runs) << c.args.size();
    if (c.runs) {
      EXPECT_EQ(p.options->supervise, c.supervise);
      EXPECT_EQ(p.options->app, c.app);
    } else {
      EXPECT_EQ(p.exit_code, c.exit_code);
      EXPECT_EQ(p.message.substr(0, p.message.find('\n')), c.first_line);
      EXPECT_NE(p.message.find("-supervise\n"), std::string::npos);  // the option list follows
    }
  }
}

}  // namespace
}  // namespace vantrel::watchdog
