// The limits of the global settings and the pointer triggers' default reach, defined once: the file's
// checks and repairs and its default rules (config.h), the settings window's fields, the capsule's
// placement and the pointer triggers read them. Constants only.
#pragma once

namespace vantrel::config {

// The capsule's distance from its screen edge, in pixels: 0 to this.
inline constexpr int kMaxOSDMargin = 1000;

// How near the pointer must come to a screen edge or corner for the pointer triggers, in pixels, when
// a rule does not say ("threshold_px").
inline constexpr int kDefaultThresholdPx = 32;

}  // namespace vantrel::config
