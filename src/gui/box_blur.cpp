#include "gui/box_blur.h"

#include <cstddef>
#include <vector>

namespace vantrel::gui {
namespace {

// Running sums of premultiplied BGRA: two channels per 64-bit word (blue and red in one, green and
// alpha in the other), so one add moves two channels.
struct Bgra {
  using Px = std::uint32_t;
  struct Sum {
    std::uint64_t br = 0, ga = 0;
  };
  static void Add(Sum& s, Px p) {
    s.br += (p & 0xFFu) | (static_cast<std::uint64_t>((p >> 16) & 0xFFu) << 32);
    s.ga += ((p >> 8) & 0xFFu) | (static_cast<std::uint64_t>(p >> 24) << 32);
  }
  static void Sub(Sum& s, Px p) {
    s.br -= (p & 0xFFu) | (static_cast<std::uint64_t>((p >> 16) & 0xFFu) << 32);
    s.ga -= ((p >> 8) & 0xFFu) | (static_cast<std::uint64_t>(p >> 24) << 32);
  }
  static Px Mean(const Sum& s, std::uint32_t mul) {
    const auto ch = [mul](std::uint64_t v) { return static_cast<std::uint32_t>((v * mul + 32768) >> 16); };
    return (ch(s.ga >> 32) << 24) | (ch(s.br >> 32) << 16) | (ch(s.ga & 0xFFFFFFFFu) << 8) |
           ch(s.br & 0xFFFFFFFFu);
  }
};

struct Mask {
  using Px = std::uint8_t;
  using Sum = std::uint32_t;
  static void Add(Sum& s, Px p) { s += p; }
  static void Sub(Sum& s, Px p) { s -= p; }
  static Px Mean(Sum s, std::uint32_t mul) { return static_cast<Px>((s * mul + 32768) >> 16); }
};

// One box pass over `n` pixels spaced `step` apart, radius r.
template <typename Lane>
void BoxPass(const typename Lane::Px* src, typename Lane::Px* dst, int n, int step, int r) {
  if (n <= 0) {
    return;
  }
  // The division by the window is a multiply by its rounded reciprocal; the sum of a full window of
  // 255 still rounds to 255 (for r up to 63), so a uniform opaque area stays exactly opaque.
  const std::uint32_t mul = (1u << 16) / static_cast<std::uint32_t>(2 * r + 1);
  auto at = [&](int i) { return src[static_cast<std::ptrdiff_t>(i < 0 ? 0 : (i >= n ? n - 1 : i)) * step]; };
  typename Lane::Sum sum{};
  for (int i = -r; i <= r; ++i) {
    Lane::Add(sum, at(i));
  }
  // The window slides by one: the pixel entering it comes in, the one leaving it goes out.
  for (int i = 0; i < n; ++i) {
    dst[static_cast<std::ptrdiff_t>(i) * step] = Lane::Mean(sum, mul);
    const int in = i + r + 1, out = i - r;
    Lane::Add(sum, src[static_cast<std::ptrdiff_t>(in < n ? in : n - 1) * step]);
    Lane::Sub(sum, src[static_cast<std::ptrdiff_t>(out >= 0 ? out : 0) * step]);
  }
}

template <typename Lane>
void Blur(typename Lane::Px* px, int w, int h, int r) {
  if (r < 1 || w <= 0 || h <= 0) {
    return;
  }
  // The scratch image lives on for the next call of this thread: no allocation per frame.
  thread_local std::vector<typename Lane::Px> tmp;
  tmp.resize(static_cast<std::size_t>(w) * h);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      BoxPass<Lane>(&px[static_cast<std::size_t>(y) * w], &tmp[static_cast<std::size_t>(y) * w], w, 1, r);
    }
    for (int x = 0; x < w; ++x) {
      BoxPass<Lane>(&tmp[x], &px[x], h, w, r);
    }
  }
}

}  // namespace

void BoxBlur3(std::uint32_t* pixels, int w, int h, int r) { Blur<Bgra>(pixels, w, h, r); }

void BoxBlur3(std::uint8_t* mask, int w, int h, int r) { Blur<Mask>(mask, w, h, r); }

}  // namespace vantrel::gui
