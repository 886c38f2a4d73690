/*
 * Checks single pixels of icons drawn from SVG text and the byte layout of the encoded icon file.
 * The drawing tests go from text through ParseIconSource to Render, once with a small inline
 * picture and once with the application's own icon. That icon is found through the environment
 * variable VANTREL_TESTDATA, which must be set before the run. The layout test makes its bitmaps
 * directly and follows the sizes and offsets in the directory to the image data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "ico.h"
#include "icon_source.h"

namespace vantrel::iconmaker {
namespace {

// Little-endian: it starts at the highest byte, so 00 01 00 00 gives 256. The cast keeps bytes
// from 0x80 up from being sign-extended. The caller makes sure that at + 3 lies within s.
std::uint32_t Read32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return v;
}

TEST(IconmakerTest, SourceIsDrawnWithItsColoursAndTransparentCorners) {
  auto source = ParseIconSource(
      R"(<svg viewBox="0 0 10 10"><path fill="#ff0000" d="M2 0 H8 L10 10 H0 Z"/>
         <path d="M4 4 H6 V6 H4 Z" fill="#0000ff" fill-opacity="0.5"/></svg>)");
  ASSERT_TRUE(source.ok()) << source.error().message();
  const gui::Bitmap b = Render(*source, 20);
  EXPECT_EQ(b.ColorAt(0, 0).a, 0);  // outside the shape
  // At scale 2 this pixel's centre is 5.25, 8.25 in the source, inside the red shape and below the
  // blue square.
  EXPECT_EQ(b.ColorAt(10, 16), (gui::Color{255, 0, 0, 255}));
  const gui::Color mixed = b.ColorAt(10, 10);  // half blue over red
  EXPECT_NEAR(mixed.r, 128, 2);
  EXPECT_NEAR(mixed.b, 128, 2);

  for (const char* bad : {"<svg viewBox=\"0 0 10 20\"><path fill=\"#000000\" d=\"M0 0 H1 Z\"/></svg>",
                          "<svg viewBox=\"0 0 10 10\"><path fill=\"red\" d=\"M0 0 H1 Z\"/></svg>",
                          "<svg viewBox=\"0 0 10 10\"><path fill=\"#000000\" d=\"M0 0 Q\"/></svg>",
                          "<svg viewBox=\"0 0 10 10\"></svg>"}) {
    EXPECT_FALSE(ParseIconSource(bad).ok()) << bad;
  }
}

TEST(IconmakerTest, IcoHoldsDibsBelow256AndPngAt256) {
  gui::Bitmap small(16, 16, gui::Premultiply({10, 20, 30, 255}));
  small.row(0)[0] = 0;  // one transparent pixel, top left
  const gui::Bitmap large(256, 256, gui::Premultiply({1, 2, 3, 255}));
  const std::string ico = EncodeIco({small, large});

  ASSERT_GT(ico.size(), 6u + 32u);
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\2\0", 6));
  // First entry: 16 × 16, 32 bits, a DIB of header, colours and a 4-byte-per-row mask.
  EXPECT_EQ(static_cast<unsigned char>(ico[6]), 16);
  const std::uint32_t dib_size = Read32(ico, 6 + 8), dib_at = Read32(ico, 6 + 12);
  // 40 + 1024 + 64 = 1128 bytes; a mask row of 16 bits is padded to 4 bytes.
  EXPECT_EQ(dib_size, 40u + 16 * 16 * 4 + 16 * 4);
  EXPECT_EQ(dib_at, 6u + 32u);
  EXPECT_EQ(Read32(ico, dib_at + 8), 32u);  // twice the height
  // Rows are stored bottom-up: the top row's first pixel is the last colour row's first.
  const std::size_t top_left = dib_at + 40 + 15 * 16 * 4;
  EXPECT_EQ(static_cast<unsigned char>(ico[top_left + 3]), 0);
  EXPECT_EQ(static_cast<unsigned char>(ico[dib_at + 40]), 30);  // blue first
  // The leftmost pixel is the highest bit of its mask byte, so the one transparent pixel gives
  // 0x80.
  const std::size_t mask_top_row = dib_at + 40 + 16 * 16 * 4 + 15 * 4;
  EXPECT_EQ(static_cast<unsigned char>(ico[mask_top_row]), 0x80);
  // Second entry: 256 written as 0, PNG data.
  EXPECT_EQ(static_cast<unsigned char>(ico[22]), 0);
  const std::uint32_t png_at = Read32(ico, 22 + 12);
  EXPECT_EQ(png_at, dib_at + dib_size);
  // A PNG starts with the byte 0x89, so the letters begin one byte in.
  EXPECT_EQ(ico.substr(png_at + 1, 3), "PNG");
  EXPECT_EQ(png_at + Read32(ico, 22 + 8), ico.size());
}

TEST(IconmakerTest, ApplicationIconSourceParses) {
  std::ifstream in(std::string(std::getenv("VANTREL_TESTDATA")) + "/../packaging/icon/vantrel.svg");
  std::stringstream text;
  text << in.rdbuf();
  auto source = ParseIconSource(text.str());
  ASSERT_TRUE(source.ok()) << source.error().message();
  const gui::Bitmap b = Render(*source, 48);
  EXPECT_EQ(b.ColorAt(0, 0).a, 0);      // rounded corner
  EXPECT_EQ(b.ColorAt(24, 24).a, 255);  // the tile
}

}  // namespace
}  // namespace vantrel::iconmaker
