// The level capsule (on-screen display): a process-wide singleton filled at start and alive until the
// process ends. The show operations may be called from any thread; they return at once and leave the
// window work to the GUI thread. Every show before Init is ignored.
#pragma once

#include <memory>
#include <string>

#include "base/log.h"

namespace vantrel::osd {

// Takes the program logger when it is not null and marks the display ready. Once, at start.
void Init(std::shared_ptr<base::Logger> logger);

// Stores the normalised position ("top", "bottom", "left", "right") and the clamped margin; both take
// effect at the next show. On every configuration apply.
void SetPosition(const std::string& position, int margin);

// Volume level, not muted.
void ShowVolume(int percent);
// Mute state; percent is -1 when the level could not be read.
void ShowMute(int percent, bool muted);
// Brightness level; software is true when the level was set through the gamma ramp.
void ShowBrightness(int percent, bool software);

}  // namespace vantrel::osd
