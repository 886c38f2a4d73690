#include "base/error.h"

#include <gtest/gtest.h>

#include "base/fs.h"

namespace vantrel::base {
namespace {

inline constexpr ErrorKind kCorrupted{"corrupted"};

Result<int> Parse(bool ok) {
  if (!ok) {
    return Error("bad number", &kCorrupted);
  }
  return 7;
}

Result<int> Twice(bool ok) {
  VT_ASSIGN_OR_RETURN(int v, Parse(ok));
  return v * 2;
}

Status Step(bool ok) {
  VT_TRY(Twice(ok));
  return {};
}

TEST(ErrorTest, WrapKeepsMessageChainAndKind) {
  const Error base("disk full", &kCorrupted);
  const Error wrapped = Error::Wrap("save config", Error::Wrap("write tmp", base));
  EXPECT_EQ(wrapped.message(), "save config: write tmp: disk full");
  EXPECT_TRUE(wrapped.Is(kCorrupted));
  EXPECT_FALSE(wrapped.Is(kNotExist));
  const Error as = Error::WrapAs(kNotExist, "load", base);
  EXPECT_EQ(as.message(), "load: disk full");
  EXPECT_TRUE(as.Is(kNotExist));
  EXPECT_TRUE(as.Is(kCorrupted));
  const Error mid = Error::WithCause("first: " + base.message() + "; then: other", base);
  EXPECT_EQ(mid.message(), "first: disk full; then: other");
  EXPECT_TRUE(mid.Is(kCorrupted));
}

TEST(ErrorTest, ResultMacrosPropagate) {
  EXPECT_EQ(*Twice(true), 14);
  const Status bad = Step(false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "bad number");
  EXPECT_TRUE(bad.error().Is(kCorrupted));
  EXPECT_TRUE(Step(true).ok());
}

TEST(ErrorTest, MissingFileIsNotExist) {
  auto r = ReadFile(JoinPath(JoinPath("no-such-dir-xyz", "a"), "b.json"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().Is(kNotExist)) << r.error().message();
  EXPECT_NE(r.error().message().find("b.json"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::base
