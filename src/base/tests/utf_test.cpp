#include "base/utf.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::base {
namespace {

TEST(UtfTest, RoundTripsAndRepairs) {
  const std::string text = "Vantrel 设置 é 😀";
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"Vantrel 设置 é 😀");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_TRUE(ValidUtf8(text));
  EXPECT_FALSE(ValidUtf8("a\xff"));
  EXPECT_FALSE(ValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(ValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_EQ(Utf8ToUtf16("a\xffz"), u"a\uFFFDz");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

#ifdef _WIN32
TEST(UtfTest, WideMatchesWin32Conversion) {
  const std::string text = "C:\\Users\\用户\\AppData 😀";
  const std::wstring w = Wide(text);
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string viaWin(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), viaWin.data(), n, nullptr, nullptr);
  EXPECT_EQ(viaWin, text);
  EXPECT_EQ(Narrow(w), text);
}
#endif

}  // namespace
}  // namespace vantrel::base
