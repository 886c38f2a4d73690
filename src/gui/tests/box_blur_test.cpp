#include "gui/box_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantrel::gui {
namespace {

// The blur written the slow way: every window summed anew, edges clamped, the same rounding.
std::vector<std::uint8_t> SlowBlur(std::vector<std::uint8_t> m, int w, int h, int r) {
  const std::uint32_t mul = (1u << 16) / static_cast<std::uint32_t>(2 * r + 1);
  std::vector<std::uint8_t> t(m.size());
  auto pass = [&](const std::vector<std::uint8_t>& src, std::vector<std::uint8_t>& dst, bool rows) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t sum = 0;
        for (int k = -r; k <= r; ++k) {
          const int sx = rows ? std::clamp(x + k, 0, w - 1) : x;
          const int sy = rows ? y : std::clamp(y + k, 0, h - 1);
          sum += src[static_cast<std::size_t>(sy) * w + sx];
        }
        dst[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((sum * mul + 32768) >> 16);
      }
    }
  };
  for (int i = 0; i < 3; ++i) {
    pass(m, t, true);
    pass(t, m, false);
  }
  return m;
}

// Sizes below, at and above the window (the ends are read through the clamp, the middle without it).
TEST(BoxBlur, MasksAndEachChannelOfAnImageMatchTheSlowBlur) {
  struct Case {
    int w, h, r;
  };
  for (const Case c : {Case{1, 1, 1}, Case{3, 2, 2}, Case{5, 7, 2}, Case{6, 6, 2}, Case{40, 9, 3},
                       Case{9, 40, 4}, Case{64, 33, 15}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r=" << c.r);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(c.w) * c.h);
    std::uint32_t seed = 12345;
    for (auto& v : mask) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<std::uint8_t>((seed >> 16) % 3 == 0 ? 255 : (seed >> 8) & 0x3F);
    }
    // The four channels carry the mask, its inverse, a constant and the mask again.
    std::vector<std::uint32_t> image(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
      image[i] =
          (std::uint32_t{mask[i]} << 24) | (std::uint32_t{255u - mask[i]} << 16) | (0x80u << 8) | mask[i];
    }
    const std::vector<std::uint8_t> want = SlowBlur(mask, c.w, c.h, c.r);
    BoxBlur3(mask.data(), c.w, c.h, c.r);
    BoxBlur3(image.data(), c.w, c.h, c.r);
    EXPECT_EQ(mask, want);
    for (std::size_t i = 0; i < image.size(); ++i) {
      ASSERT_EQ(image[i] >> 24, want[i]) << i;
      ASSERT_EQ(image[i] & 0xFF, want[i]) << i;
      ASSERT_EQ((image[i] >> 8) & 0xFF, 0x80u) << i;
    }
  }
}

TEST(BoxBlur, UniformOpaqueAreaStaysExactlyOpaque) {
  for (int r : {1, 2, 7, 31, 63}) {
    std::vector<std::uint32_t> image(600, 0xFFFFFFFFu);
    std::vector<std::uint8_t> mask(600, 255);
    BoxBlur3(image.data(), 200, 3, r);
    BoxBlur3(mask.data(), 200, 3, r);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xFFFFFFFFu), 600) << "r=" << r;
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), 600) << "r=" << r;
  }
}

}  // namespace
}  // namespace vantrel::gui
