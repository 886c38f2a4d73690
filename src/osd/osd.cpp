/*
 * Forwards plain functions to one process-wide capsule, which the first call to any of them
 * creates. The show functions pack their arguments into a Content in the order kind, percent,
 * muted, software; the other functions pass theirs through unchanged, so state, locking and thread
 * rules stay in Capsule.
 */
#include "osd/osd.h"

#include "osd/capsule.h"

namespace vantrel::osd {
namespace {

// The language makes concurrent first calls wait for a single construction, so any thread may come
// first.
Capsule& Instance() {
  // Never destroyed: timers and posted window work may still reach it while the process ends.
  static Capsule* capsule = new Capsule();
  return *capsule;
}

}  // namespace

Capsule& ProgramCapsule() { return Instance(); }

void Init(std::shared_ptr<base::Logger> logger) { Instance().Init(std::move(logger)); }
void SetPosition(const std::string& position, int margin) { Instance().SetPosition(position, margin); }
void ShowVolume(int percent) { Instance().Show({Kind::kVolume, percent, false, false}); }
void ShowMute(int percent, bool muted) { Instance().Show({Kind::kMute, percent, muted, false}); }
void ShowBrightness(int percent, bool software) {
  Instance().Show({Kind::kBrightness, percent, false, software});
}

void PreviewPercent(int percent) { Instance().PreviewPercent(percent); }
Content Snapshot() { return Instance().Snapshot(); }
std::string CurrentKind() { return Instance().CurrentKind(); }
void SetDragging(bool on) { Instance().SetDragging(on); }
// May post a redraw to the GUI queue; code that must not post uses MarkHover on ProgramCapsule()
// instead.
void SetHover(int x, int y) { Instance().SetHover(x, y); }
void ClearHover() { Instance().ClearHover(); }
bool PointerInsideAt(int x, int y) { return Instance().PointerInsideAt(x, y); }
bool PointerInside() { return Instance().PointerInside(); }
bool PointerNearAt(int x, int y) { return Instance().PointerNearAt(x, y); }
bool PointerNear() { return Instance().PointerNear(); }
int PercentAt(int x, int y) { return Instance().PercentAt(x, y); }
int PercentAtX(int x) { return Instance().PercentAtX(x); }
int PercentAtY(int y) { return Instance().PercentAtY(y); }

}  // namespace vantrel::osd
