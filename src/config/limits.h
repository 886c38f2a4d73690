// The limits of the global settings, defined once: the file's checks and repairs (config.h), the
// settings window's fields and the capsule's placement read them. Constants only.
#pragma once

namespace vantrel::config {

// The capsule's distance from its screen edge, in pixels: 0 to this.
inline constexpr int kMaxOSDMargin = 1000;

}  // namespace vantrel::config
