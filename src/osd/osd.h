// The level capsule (on-screen display): a process-wide singleton filled at start and alive until the
// process ends. The show operations may be called from any thread; they return at once and leave the
// window work to the GUI thread. Every show before Init is ignored. The pointer operations are for the
// mouse-hook thread of the pointer handling: they read atomics only and never wait. The machinery is
// osd::Capsule (capsule.h); these functions use the one instance of the program.
#pragma once

#include <memory>
#include <string>

#include "base/log.h"
#include "osd/view.h"

namespace vantrel::osd {

class Capsule;

// The program's one capsule itself, for the pointer handling, which is written over a Capsule so that
// its tests can run it on a capsule of their own.
Capsule& ProgramCapsule();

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

// --- For the pointer handling ---
// Shows again with the current kind and flags and a new percent (a drag on the bar).
void PreviewPercent(int percent);
// What is shown now, read under the capsule's lock.
Content Snapshot();
// "mute", "brightness" or "volume".
std::string CurrentKind();
// A drag on the capsule is in progress: the capsule stays up.
void SetDragging(bool on);
// The pointer (physical pixels) is over the capsule / has left it; drives the glow.
void SetHover(int x, int y);
void ClearHover();
// Hit tests against the visible capsule in physical pixels; false while it is hidden. Inside: no
// margin; near: 120 pixels around it. The variants without a point read the cursor.
bool PointerInsideAt(int x, int y);
bool PointerInside();
bool PointerNearAt(int x, int y);
bool PointerNear();
// The percent (0…100) under a pointer position on the level bar of the capsule shown now.
int PercentAt(int x, int y);
int PercentAtX(int x);
int PercentAtY(int y);

}  // namespace vantrel::osd
