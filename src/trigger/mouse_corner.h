// The "mouse_corner" trigger kind (a hot corner): emits {"corner", "screen"} when the pointer moves into
// the zone of its corner on any monitor (or only the primary screen with "screen" "primary"). It fires
// once per entry: the first move inside the zone after a move outside it (or after the start); resting
// in the zone fires nothing more. Threads as for every pointer trigger (pointer_trigger.h); its gate
// hands the reading task a move only when the pointer crosses between the zone, the wider zone of the
// near-miss record and the rest of the screen, and moves inside the near-miss zone only while debug
// records are written.
//
// Optional gates, each off unless configured, decided when the corner would fire; an entry they refuse
// is spent, and the pointer must leave the zone and come back:
// - "delay_ms": the corner fires only once the pointer has stayed in the zone that long (a timer, no
//   polling: moves inside the zone are not even handed over); leaving the zone before cancels it;
// - "ignore_when_button_down": not while a mouse button is held (dragging a file or a window into the
//   corner); the hook then hands the buttons' downs and ups over as well;
// - "outer_only": only corners where no other monitor continues the screen (platform::CornerContinues);
// - "modifiers": the keys that must be held ("ctrl+alt"), others may be held too.
// Its events carry these four as conditions (trigger.h), so that the rules of one corner with different
// gates each hear only their own trigger.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/log.h"
#include "trigger/params.h"
#include "trigger/pointer_trigger.h"

namespace vantrel::trigger {

inline constexpr const char* kMouseCorner = "mouse_corner";
// Identities of the factory's refusals, for the settings window's own words.
inline constexpr base::ErrorKind kCornerMissing{"corner missing"};
inline constexpr base::ErrorKind kCornerInvalid{"corner invalid"};
inline constexpr base::ErrorKind kCornerDelayNegative{"corner delay negative"};

// Least time between two "corner near but not hit" debug records.
inline constexpr std::chrono::seconds kCornerNearLogGap{2};

// The kind's descriptor ("鼠标进入屏幕角落": corner, screen, threshold; CornerTrigger::New). Its triggers are
// read by `watch`.
Kind CornerKind(std::shared_ptr<PointerWatch> watch, std::shared_ptr<base::Logger> log);

class CornerTrigger : public PointerTrigger {
 public:
  // Errors: "mouse_corner: missing param \"corner\"" (missing, not a string or empty; kCornerMissing),
  // "mouse_corner: invalid corner %q" (kCornerInvalid). "screen": a non-empty string as it is, otherwise
  // "all". "threshold_px": ThresholdPx. "delay_ms": ReadInt32 with 0, below 0 fails with
  // "mouse_corner: delay_ms must be >= 0" (kCornerDelayNegative). "outer_only": ReadFlag. "modifiers",
  // "ignore_when_button_down": ReadPointerGates. Near misses are recorded in `log`. The trigger is read
  // by `watch`.
  static base::Result<std::unique_ptr<Trigger>> New(
      const config::Params& params, std::shared_ptr<PointerWatch> watch,
      std::shared_ptr<base::Logger> log = base::Logger::Default());
  // The same, read by a task of its own over `displays`, which outlives the trigger.
  static base::Result<std::unique_ptr<Trigger>> New(
      const config::Params& params, platform::DisplayChanges& displays,
      std::shared_ptr<base::Logger> log = base::Logger::Default());

  // Stops first: the reading task runs Handle, which uses this object's members.
  ~CornerTrigger() override;

  std::string ID() const override { return kMouseCorner; }
  std::optional<Event> Handle(const platform::MouseEvent& ev, platform::MonitorLayout& layout) override;

 private:
  // Where a point is, for Handle and the gate alike.
  enum class Zone : std::uint8_t { kUnknown, kOut, kNear, kIn };

  struct Gates {
    std::chrono::milliseconds delay{0};
    bool outer_only = false;
    PointerGates pointer;
    std::shared_ptr<const Conditions> conditions;
  };

  CornerTrigger(std::string corner, platform::Corner which, std::string screen, std::int32_t threshold,
                Gates gates, std::shared_ptr<PointerWatch> watch, std::shared_ptr<base::Logger> log);

  bool Hit(std::span<const platform::MonitorRect> rects, std::int32_t x, std::int32_t y,
           std::int32_t threshold) const noexcept;
  Zone ZoneOf(std::span<const platform::MonitorRect> rects, std::int32_t x, std::int32_t y) const noexcept;
  bool Matters(const platform::MouseEvent& ev, std::span<const platform::MonitorRect> rects,
               std::uint64_t publication) noexcept override;
  void ArmGate(std::uint64_t publication) override;
  std::optional<Event> Due() override;
  // The event, unless a gate refuses it now.
  std::optional<Event> Fire();

  const std::string corner_;
  const platform::Corner which_;
  const std::string screen_;
  const std::int32_t threshold_;
  const std::int32_t near_threshold_;  // the near-miss zone
  const std::shared_ptr<base::Logger> log_;
  const Gates gates_;
  // "screen" "primary" with "outer_only": the trigger reads every monitor (a corner of the primary
  // screen may be continued by another) and counts the zones of the one at the origin only.
  const bool origin_only_;
  // Reading task only.
  bool in_ = false;
  std::chrono::steady_clock::time_point last_near_{};
  // Hook thread only (ArmGate before the hook runs): the zone of the last move handed over, valid for
  // the screen copy's publication `gate_publication_` (kUnknown: hand the next one over).
  Zone gate_zone_ = Zone::kUnknown;
  std::uint64_t gate_publication_ = 0;
};

}  // namespace vantrel::trigger
