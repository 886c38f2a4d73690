#include "base/text.h"

#include <gtest/gtest.h>

namespace vantrel::base {
namespace {

TEST(QuoteTest, EscapesLikeGo) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"center", R"("center")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\r\a\b\f\v", R"("\n\t\r\a\b\f\v")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {"\xff", R"("\xff")"},
      {"左下角", "\"左下角\""},
      {"\xC2\x85", R"("\u0085")"},      // C1 control
      {"\xE2\x80\xA8", R"("\u2028")"},  // line separator
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << c.in;
  }
}

TEST(FormatFloatTest, GoVAndJsonForms) {
  const struct {
    double v;
    const char* g;
    const char* json;
  } cases[] = {
      {32, "32", "32"},
      {0.5, "0.5", "0.5"},
      {-2.25, "-2.25", "-2.25"},
      {100000, "100000", "100000"},
      {1000000, "1e+06", "1000000"},
      {1234567, "1.234567e+06", "1234567"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001"},
      {0.000001, "1e-06", "0.000001"},
      {0.0000001, "1e-07", "1e-7"},
      {1e20, "1e+20", "100000000000000000000"},
      {1e21, "1e+21", "1e+21"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {0, "0", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloatG(c.v), c.g) << c.v;
    EXPECT_EQ(FormatFloatJSON(c.v), c.json) << c.v;
  }
}

TEST(FormatTest, GoVerbs) {
  const Error err("open x: denied");
  const std::vector<std::string> list = {"a", "b"};
  EXPECT_EQ(Format("提示条位置 %q 无效", {"center"}), "提示条位置 \"center\" 无效");
  EXPECT_EQ(Format("提示条边距 %d 超出范围（0–%d）", {1500, 1000}), "提示条边距 1500 超出范围（0–1000）");
  EXPECT_EQ(Format("hr=0x%08x", {0x80004002u}), "hr=0x80004002");
  EXPECT_EQ(Format("code=0x%X at 0x%X", {0xC0000005u, 0x7ff6a1b2c3d4ULL}),
            "code=0xC0000005 at 0x7FF6A1B2C3D4");
  EXPECT_EQ(Format("read config: %w", {err}), "read config: open x: denied");
  EXPECT_EQ(Format("%v %v %v %v", {true, 1.5, -3, list}), "true 1.5 -3 [a b]");
  EXPECT_EQ(Format("[%5s|%-5s|%05d|%.1f]", {"ab", "cd", -42, 2.25}), "[   ab|cd   |-0042|2.2]");
  EXPECT_EQ(Format("100%% %s", {"done"}), "100% done");
  EXPECT_EQ(Format("%d %d", {1}), "1 %!d(MISSING)");
}

// Found by fuzzing: a width of billions overflowed. As in Go, a width or precision that grows past a
// million gives up the rest of the format.
TEST(FormatTest, HugeWidthsAndPrecisionsEndTheFormat) {
  EXPECT_EQ(Format("a %2099999999997d b", {1}), "a %!(NOVERB)%!(EXTRA 1)");
  EXPECT_EQ(Format("%.99999999999f", {1.5}), "%!(NOVERB)%!(EXTRA 1.5)");
  EXPECT_EQ(Format("[%12d]", {7}), "[           7]");
  const std::string found(".g %2099999999997\x01 .f%+08.g %207.f%+0.9g %2");  // the fuzzer's input
  EXPECT_EQ(Format(found, {"text", std::int64_t{-42}, 3.5}), ".g %!(NOVERB)%!(EXTRA text -42 3.5)");
}

TEST(TextTest, TrimAndFold) {
  EXPECT_EQ(TrimSpace("  \t a b \n\xE3\x80\x80"), "a b");
  EXPECT_EQ(TrimSpace(""), "");
  EXPECT_TRUE(EqualFoldAscii("Cooldown_MS", "cooldown_ms"));
  EXPECT_FALSE(EqualFoldAscii("id", "ids"));
  EXPECT_EQ(AsciiLower("HotKey-É"), "hotkey-É");
}

}  // namespace
}  // namespace vantrel::base
