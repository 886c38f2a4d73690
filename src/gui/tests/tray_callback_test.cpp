#include "gui/tray_callback.h"

#include <gtest/gtest.h>

#include "gui/fit_text.h"

namespace vantrel::gui {
namespace {

std::intptr_t MakeL(unsigned low, unsigned high) { return static_cast<std::intptr_t>((high << 16) | low); }
std::uintptr_t MakeW(int x, int y) {
  return (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(y)) << 16) | static_cast<std::uint16_t>(x);
}

// Both callback layouts, icons told apart by their number, and the response the application gives.
TEST(TrayCallback, DecodesBothLayoutsAndPicksTheResponse) {
  const std::vector<TrayIconLayout> icons = {{1, true}, {2, false}};
  struct Case {
    const char* what;
    std::uintptr_t w;
    std::intptr_t l;
    std::optional<unsigned> uid;
    TrayGesture gesture;
    std::optional<PixelPoint> at;
  };
  const Case cases[] = {
      {"v4 select with its anchor", MakeW(-20, 1050), MakeL(0x0400, 1), 1, TrayGesture::kSelect,
       PixelPoint{-20, 1050}},
      {"v4 keyboard select", MakeW(5, 6), MakeL(0x0401, 1), 1, TrayGesture::kSelect, PixelPoint{5, 6}},
      {"v4 context menu", MakeW(7, 8), MakeL(0x007B, 1), 1, TrayGesture::kContextMenu, PixelPoint{7, 8}},
      {"v4 mouse move", MakeW(7, 8), MakeL(0x0200, 1), 1, TrayGesture::kOther, PixelPoint{7, 8}},
      {"old layout left click", 2, 0x0202, 2, TrayGesture::kSelect, std::nullopt},
      {"old layout right click", 2, 0x0205, 2, TrayGesture::kContextMenu, std::nullopt},
      {"old layout press (not a click yet)", 2, 0x0201, 2, TrayGesture::kOther, std::nullopt},
      {"an icon that is not ours", MakeW(1, 1), MakeL(0x0400, 9), std::nullopt, TrayGesture::kOther,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = DecodeTrayCallback(icons, c.w, c.l);
    ASSERT_EQ(got.has_value(), c.uid.has_value());
    if (!got) {
      continue;
    }
    EXPECT_EQ(got->uid, *c.uid);
    EXPECT_EQ(got->gesture, c.gesture);
    EXPECT_EQ(got->at, c.at);
  }
  EXPECT_EQ(RespondTo(TrayGesture::kSelect, true), TrayResponse::kClick);
  EXPECT_EQ(RespondTo(TrayGesture::kSelect, false), TrayResponse::kMenu);
  EXPECT_EQ(RespondTo(TrayGesture::kContextMenu, true), TrayResponse::kMenu);
  EXPECT_EQ(RespondTo(TrayGesture::kOther, false), TrayResponse::kNone);
}

TEST(FitUtf16, CutsToTheBufferWithoutSplittingASurrogatePair) {
  EXPECT_EQ(FitUtf16("音量", 8), u"音量");
  EXPECT_EQ(FitUtf16("abcdef", 4), u"abc");  // three units and the NUL
  EXPECT_EQ(FitUtf16("ab😀", 4), u"ab");      // the emoji's two halves would not both fit
  EXPECT_EQ(FitUtf16("ab😀", 5), u"ab😀");
  EXPECT_EQ(FitUtf16("abc", 1), u"");
  EXPECT_EQ(FitUtf16("abc", 0), u"");
}

}  // namespace
}  // namespace vantrel::gui
