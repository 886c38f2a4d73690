#include "base/log.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "base/fs.h"

namespace vantrel::base {
namespace {

const auto kT = std::chrono::system_clock::from_time_t(1765792800) + std::chrono::microseconds(123999);

std::string Tail(const std::string& line) { return line.substr(line.find(" level=")); }

TEST(LogFormatTest, RulesAppliedRecordIsOneLine) {
  const std::string line =
      FormatRecord(kT, Level::kInfo, "rules applied", {{"active", 6}, {"bad", 0}, {"triggers", 5}});
  EXPECT_TRUE(std::regex_match(
      line,
      std::regex(
          R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123(Z|[+-]\d\d:\d\d) level=INFO msg="rules applied" active=6 bad=0 triggers=5\n)")))
      << line;
}

TEST(LogFormatTest, QuotingAndAttributeKinds) {
  const struct {
    LogValue v;
    const char* want;
  } cases[] = {
      {"bare", "bare"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"a=b", R"("a=b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"tab\there", R"("tab\there")"},
      {"C:\\Users\\x", R"(C:\Users\x)"},
      {"音量", "音量"},
      {"全角\xE3\x80\x80空格", R"("全角\u3000空格")"},
      {true, "true"},
      {-12, "-12"},
      {2.5, "2.5"},
      {Error("open file: access denied"), R"("open file: access denied")"},
      {std::vector<std::string>{"a", "b"}, R"("[a b]")"},
      {std::vector<std::string>{"one"}, "[one]"},
      {std::chrono::milliseconds(1500), "1.5s"},
      {std::chrono::milliseconds(250), "250ms"},
  };
  for (const auto& c : cases) {
    const std::string line = FormatRecord(kT, Level::kWarn, "m", {{"k", c.v}});
    EXPECT_EQ(Tail(line), std::string(" level=WARN msg=m k=") + c.want + "\n");
  }
}

TEST(LogTest, LevelsParseAndFilter) {
  EXPECT_EQ(ParseLevel("debug"), Level::kDebug);
  EXPECT_EQ(ParseLevel("warn"), Level::kWarn);
  EXPECT_EQ(ParseLevel("error"), Level::kError);
  for (const char* other : {"info", "", "DEBUG", "verbose", " warn"}) {
    EXPECT_EQ(ParseLevel(other), Level::kInfo) << other;
  }
  LevelVar level(Level::kWarn);
  auto [logger, sink] = NewMemoryLogger(&level);
  logger->Info("dropped");
  logger->Warn("kept");
  level.Set(Level::kDebug);
  logger->Debug("now kept", {{"n", 1}});
  ASSERT_EQ(sink->Lines().size(), 2u);
  EXPECT_EQ(Tail(sink->Lines()[0]), " level=WARN msg=kept\n");
  EXPECT_EQ(Tail(sink->Lines()[1]), " level=DEBUG msg=\"now kept\" n=1\n");
}

TEST(LogTest, RecordsFromManyThreadsNeverInterleave) {
  auto [logger, sink] = NewMemoryLogger();
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger = logger, t] {
      for (int i = 0; i < 200; ++i) {
        logger->Info("tick", {{"thread", t}, {"i", i}});
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  const auto lines = sink->Lines();
  ASSERT_EQ(lines.size(), 800u);
  for (const auto& l : lines) {
    EXPECT_TRUE(std::regex_match(l, std::regex(R"(time=\S+ level=INFO msg=tick thread=\d i=\d+\n)")));
  }
}

class LogInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tmp = Getenv("TEMP").value_or(Getenv("TMPDIR").value_or("/tmp"));
    dir_ = JoinPath(tmp, "vantrel-log-" + std::to_string(std::random_device{}()));
    logs_ = JoinPath(dir_, "logs");
    ASSERT_TRUE(MkdirAll(logs_).ok());
    app_ = JoinPath(logs_, "app.log");
  }
  std::string dir_, logs_, app_;
};

TEST_F(LogInitTest, RotatesOnlyAboveTheLimit) {
  LevelVar level;
  ASSERT_TRUE(WriteFile(app_, std::string(kLogRotateBytes, 'a')).ok());
  {
    auto logger = Init(dir_, &level, LogRotation::kRotate);
    ASSERT_TRUE(logger.ok());
    (*logger)->Info("starting");
  }
  EXPECT_FALSE(Exists(app_ + ".old"));
  EXPECT_GT(Stat(app_)->size, kLogRotateBytes);  // kept and appended to

  ASSERT_TRUE(WriteFile(app_ + ".old", "older").ok());
  {
    auto logger = Init(dir_, &level, LogRotation::kRotate);
    ASSERT_TRUE(logger.ok());
    (*logger)->Info("starting", {{"version", "Vantrel x"}});
  }
  EXPECT_GT(Stat(app_ + ".old")->size, kLogRotateBytes);  // the older copy was replaced
  const std::string fresh = *ReadFile(app_);
  EXPECT_NE(fresh.find("msg=starting version=\"Vantrel x\"\n"), std::string::npos);
  EXPECT_EQ(fresh.find('\n'), fresh.size() - 1);

  // A start that may not rotate (a second instance) leaves even a large file where it is.
  ASSERT_TRUE(WriteFile(app_, std::string(kLogRotateBytes + 1, 'b')).ok());
  {
    auto logger = Init(dir_, &level, LogRotation::kKeep);
    ASSERT_TRUE(logger.ok());
    (*logger)->Info("starting");
  }
  EXPECT_GT(Stat(app_)->size, kLogRotateBytes + 1);
  EXPECT_EQ(ReadFile(app_ + ".old")->find('b'), std::string::npos);  // still the copy made above
}

// A second start of the program logs into the "app.log" that the first one goes on writing; records
// written at the same moment through different handles of the file must all arrive whole.
TEST_F(LogInitTest, LoggersOfOneFileNeverOverwriteEachOthersRecords) {
  LevelVar level;
  constexpr int kLoggers = 4;
  constexpr int kRecords = 1000;
  std::vector<std::shared_ptr<Logger>> loggers;
  loggers.reserve(kLoggers);
  for (int n = 0; n < kLoggers; ++n) {
    auto logger = Init(dir_, &level, n == 0 ? LogRotation::kRotate : LogRotation::kKeep);
    ASSERT_TRUE(logger.ok());
    loggers.push_back(*logger);
  }
  std::vector<std::thread> writers;
  writers.reserve(kLoggers);
  for (int n = 0; n < kLoggers; ++n) {
    writers.emplace_back([logger = loggers[n], padding = std::string(n % 2 == 0 ? 5 : 60, 'p')] {
      for (int i = 0; i < kRecords; ++i) {
        logger->Info("tick", {{"pad", padding}, {"i", i}});
      }
    });
  }
  for (auto& w : writers) {
    w.join();
  }
  std::istringstream in(*ReadFile(app_));
  int whole = 0;
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(time=\S+ level=INFO msg=tick pad=(p{5}|p{60}) i=\d+)")))
        << line;
    ++whole;
  }
  EXPECT_EQ(whole, kLoggers * kRecords);
}

TEST_F(LogInitTest, ReportsWhichStepFailed) {
  LevelVar level;
  const std::string file_as_dir = JoinPath(dir_, "plainfile");
  ASSERT_TRUE(WriteFile(file_as_dir, "x").ok());
  auto r = Init(file_as_dir, &level, LogRotation::kRotate);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("create log dir: ", 0), 0u) << r.error().message();

  ASSERT_TRUE(MkdirAll(app_).ok());  // a folder where the log file should be
  auto open = Init(dir_, &level, LogRotation::kRotate);
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error().message().rfind("open log file: ", 0), 0u) << open.error().message();
}

}  // namespace
}  // namespace vantrel::base
