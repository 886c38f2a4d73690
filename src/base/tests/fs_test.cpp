#include "base/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace vantrel::base {
namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tmp = Getenv("TEMP").value_or(Getenv("TMPDIR").value_or("/tmp"));
    dir_ = JoinPath(tmp, "vantrel-fs-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(MkdirAll(JoinPath(dir_, "a")).ok());
  }
  std::string dir_;
};

TEST_F(FsTest, RenameReplacesAnExistingFile) {
  const std::string from = JoinPath(dir_, "new.tmp");
  const std::string to = JoinPath(dir_, "config.json");
  ASSERT_TRUE(WriteFile(to, "old").ok());
  ASSERT_TRUE(WriteFile(from, "new content").ok());
  ASSERT_TRUE(Rename(from, to).ok());
  EXPECT_EQ(*ReadFile(to), "new content");
  EXPECT_FALSE(Exists(from));
}

TEST_F(FsTest, ReadLimitStopsOneBytePast) {
  const std::string path = JoinPath(dir_, "big");
  ASSERT_TRUE(WriteFile(path, std::string(100, 'x')).ok());
  EXPECT_EQ(ReadFile(path, 100)->size(), 100u);
  EXPECT_EQ(ReadFile(path, 10)->size(), 11u);
}

TEST_F(FsTest, AppendCreateTempStatAndNames) {
  const std::string log = JoinPath(JoinPath(dir_, "a"), "日志.log");
  ASSERT_TRUE(AppendFile(log, "one\n").ok());
  ASSERT_TRUE(AppendFile(log, "two\n").ok());
  EXPECT_EQ(*ReadFile(log), "one\ntwo\n");
  auto info = Stat(log);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->size, 8);
  EXPECT_FALSE(info->is_dir);
  EXPECT_GT(info->mtime_ns, 1600000000LL * 1000000000LL);

  auto t1 = CreateTemp(dir_, "config-*.tmp");
  auto t2 = CreateTemp(dir_, "config-*.tmp");
  ASSERT_TRUE(t1.ok() && t2.ok());
  EXPECT_NE(*t1, *t2);
  EXPECT_EQ(BaseName(*t1).rfind("config-", 0), 0u);
  EXPECT_EQ(BaseName(*t1).substr(BaseName(*t1).size() - 4), ".tmp");
  EXPECT_EQ(DirName(*t1), dir_);
  EXPECT_TRUE(RemoveFile(*t1).ok());
  EXPECT_TRUE(RemoveFile(*t1).error().Is(kNotExist));
  EXPECT_TRUE(Stat(JoinPath(dir_, "missing")).error().Is(kNotExist));
  EXPECT_TRUE(ExecutablePath().ok());
}

}  // namespace
}  // namespace vantrel::base
