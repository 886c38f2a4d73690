// Colours: `Color` is straight (not premultiplied) RGBA with 8 bits per channel, as the theme and the
// callers write them; the renderer converts to premultiplied BGRA words. Values only; any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vantrel::gui {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  // From 0xRRGGBB, opaque.
  static constexpr Color Hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
  }
  static constexpr Color White(std::uint8_t alpha = 255) { return {255, 255, 255, alpha}; }
  static constexpr Color Black(std::uint8_t alpha = 255) { return {0, 0, 0, alpha}; }
  static constexpr Color Transparent() { return {0, 0, 0, 0}; }
  constexpr Color WithAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
  // Alpha multiplied by `f` (0..1).
  constexpr Color Faded(float f) const {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the value is never negative, and lround is not constexpr
    return {r, g, b, static_cast<std::uint8_t>(static_cast<float>(a) * (f < 0 ? 0 : f > 1 ? 1 : f) + 0.5f)};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// Straight colour mixed towards `o` by t (0..1), alpha included.
constexpr Color Mix(Color a, Color o, float t) {
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the value is never negative, and lround is not constexpr
    return static_cast<std::uint8_t>(static_cast<float>(x) +
                                     (static_cast<float>(y) - static_cast<float>(x)) * t + 0.5f);
  };
  return {m(a.r, o.r), m(a.g, o.g), m(a.b, o.b), m(a.a, o.a)};
}

// Premultiplied BGRA word (blue in the lowest byte, alpha in the highest), the pixel format of
// `Bitmap` and of Win32 DIB sections.
constexpr std::uint32_t Premultiply(Color c) {
  std::uint32_t a = c.a;
  auto p = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (p(c.r) << 16) | (p(c.g) << 8) | p(c.b);
}

// Back to straight RGBA (for PNG output and tests).
constexpr Color Unpremultiply(std::uint32_t px) {
  std::uint32_t a = px >> 24;
  if (a == 0) {
    return {0, 0, 0, 0};
  }
  auto u = [a](std::uint32_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
  };
  return {u((px >> 16) & 255), u((px >> 8) & 255), u(px & 255), static_cast<std::uint8_t>(a)};
}

}  // namespace vantrel::gui
