// The "mouse_edge_wheel" trigger kind: emits {"edge", "direction"} for every whole notch of the vertical
// wheel turned while the pointer is in the zone along its edge of any monitor. The wheel message is
// never swallowed: the window under the pointer still scrolls. Threads as for every pointer trigger
// (pointer_trigger.h); its gate hands the reading task only the wheel messages inside its zone.
//
// One instance emits only the direction of its own "direction" parameter ("up" or "down"; any other
// value, or none, emits both). The default rules give the up and the down rule of an edge different
// trigger keys, so two instances watch the same edge; if each emitted both directions, every notch would
// reach the engine twice and could change the level twice.
//
// Optional gates, off unless configured: "modifiers" (the keys that must be held while the wheel turns,
// "ctrl+alt"; others may be held too) and "ignore_when_button_down" (no notch while a mouse button is
// held; the hook then hands the buttons' downs and ups over as well). A wheel message they refuse is
// not counted at all, not even as part of a notch. Its events carry both as conditions (trigger.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "trigger/params.h"
#include "trigger/pointer_trigger.h"

namespace vantrel::trigger {

inline constexpr const char* kMouseEdgeWheel = "mouse_edge_wheel";
inline constexpr int kWheelDeltaPerNotch = 120;
// Identity of the factory's refusal, for the settings window's own words.
inline constexpr base::ErrorKind kEdgeInvalid{"edge invalid"};

// Gathers wheel deltas into whole notches (high-resolution wheels send parts of 120). A change of
// direction discards the gathered part; one message gives at most one notch.
class WheelNotcher {
 public:
  // +1 for a notch up (away from the user), -1 down, 0 none.
  int Feed(int delta);
  int acc() const { return acc_; }

 private:
  int acc_ = 0;
};

// The kind's descriptor ("屏幕边缘滚轮": edge, threshold, direction; EdgeWheelTrigger::New). Its triggers are
// read by `watch`.
Kind EdgeWheelKind(std::shared_ptr<PointerWatch> watch);

class EdgeWheelTrigger : public PointerTrigger {
 public:
  // "edge": missing or empty gives "top"; other values than the four names fail with
  // "mouse_edge_wheel: invalid edge %q" (kEdgeInvalid). "threshold_px": ThresholdPx. "direction": see above.
  // "modifiers", "ignore_when_button_down": ReadPointerGates.
  // The trigger is read by `watch`.
  static base::Result<std::unique_ptr<Trigger>> New(const config::Params& params,
                                                    std::shared_ptr<PointerWatch> watch);
  // The same, read by a task of its own over `displays`, which outlives the trigger.
  static base::Result<std::unique_ptr<Trigger>> New(const config::Params& params,
                                                    platform::DisplayChanges& displays);

  // Stops first: the reading task runs Handle, which uses this object's members.
  ~EdgeWheelTrigger() override;

  std::string ID() const override { return kMouseEdgeWheel; }
  std::optional<Event> Handle(const platform::MouseEvent& ev, platform::MonitorLayout& layout) override;

 private:
  EdgeWheelTrigger(std::string edge, platform::Edge which, std::int32_t threshold, int only_direction,
                   PointerGates gates, std::shared_ptr<const Conditions> conditions,
                   std::shared_ptr<PointerWatch> watch);
  bool Matters(const platform::MouseEvent& ev, std::span<const platform::MonitorRect> rects,
               std::uint64_t publication) noexcept override;

  const std::string edge_;
  const platform::Edge which_;
  const std::int32_t threshold_;
  const int only_direction_;  // +1, -1, or 0 for both
  const PointerGates gates_;
  const std::shared_ptr<const Conditions> conditions_;
  WheelNotcher notch_;  // reading task only
};

}  // namespace vantrel::trigger
