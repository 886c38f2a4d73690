// The capsule's backdrop watch: the four corner pixels of its window (transparent, so they show what
// lies behind) are averaged, and a mean channel change of 24 or more against the last accepted sample
// asks for a new capture, at most once every 600 ms. Pure decisions plus the pixel reads; GUI thread.
#pragma once

#include <chrono>
#include <optional>

#include "platform/capture.h"

namespace vantrel::osd {

using platform::Rgb;

inline constexpr int kBackdropChange = 24;
inline constexpr std::chrono::milliseconds kBackdropMinInterval{600};
inline constexpr std::chrono::milliseconds kBackdropTick{150};

// The average colour of the screen at the four corner points of `r`, 4 pixels in from each side;
// nullopt when none could be read.
std::optional<Rgb> SampleBackdrop(const platform::PixelRect& r);

// (|Δr| + |Δg| + |Δb|) / 3, in whole steps.
int SampleChange(const Rgb& a, const Rgb& b);

enum class BackdropStep {
  kBaseline,  // no sample yet: keep this one, no capture
  kSame,      // below the change threshold
  kTooSoon,   // changed, but the last capture is too recent (the change is seen again next tick)
  kRecapture  // keep this sample and capture again
};
BackdropStep DecideBackdrop(const std::optional<Rgb>& last, const Rgb& now_sample,
                            std::chrono::steady_clock::duration since_refresh);

}  // namespace vantrel::osd
