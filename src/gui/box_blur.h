// The blur under the backdrop material and under text shadows: three box passes per axis, which come
// close to a Gaussian. Pixels past an edge count as copies of the edge pixel. Free functions; any thread
// may call them (each keeps its scratch buffer per thread).
#pragma once

#include <cstdint>

namespace vantrel::gui {

// Blurs a tightly packed w × h image of premultiplied BGRA pixels in place, box radius r (1..63: up
// to there a uniform opaque area stays exactly opaque).
void BoxBlur3(std::uint32_t* pixels, int w, int h, int r);

// The same blur over a tightly packed w × h 8-bit mask.
void BoxBlur3(std::uint8_t* mask, int w, int h, int r);

}  // namespace vantrel::gui
