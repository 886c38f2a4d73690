/*
 * Fires an event when the pointer enters a chosen screen corner, at once or after it has stayed
 * there for a delay. New checks the parameters and packs the optional ones into Gates, and
 * PointerTrigger supplies the pointer events. ArmGate sets the gate's starting zone, Matters
 * filters out moves that Handle has no use for, and Handle tracks entry and exit in in_. Matters
 * and Handle both classify a position through ZoneOf and must keep doing so, or the filter would
 * hide moves that Handle needs. Handle and Due both end in Fire, which checks buttons and
 * modifiers at that moment.
 */
#include "trigger/mouse_corner.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "trigger/modifiers.h"
#include "trigger/params.h"

namespace vantrel::trigger {

// The factory lambda keeps its own references to the watch and the logger and passes copies to
// each trigger, so triggers made from one Kind share a single PointerWatch.
Kind CornerKind(std::shared_ptr<PointerWatch> watch, std::shared_ptr<base::Logger> log) {
  return {kMouseCorner,
          "鼠标进入屏幕角落",
          {
              config::SelectParam("corner", "屏幕角落", true, "bottom_left",
                                  {"top_left", "top_right", "bottom_left", "bottom_right"},
                                  {"左上角", "右上角", "左下角", "右下角"}, ""),
              config::SelectParam("screen", "显示器", false, "all", {"all", "primary"},
                                  {"所有显示器", "仅主显示器"}, "光标进入指定显示器的角落时触发"),
              ThresholdParam("光标进入角落该像素范围内才算命中（默认 32）"),
              config::ValueParam("delay_ms", "停留时间(毫秒)", "int", false, std::nullopt,
                                 "光标停留这么久才触发，离开则重新计时"),
              IgnoreButtonsParam("按住鼠标键时不触发", "拖文件或窗口进角落时不触发"),
              config::ValueParam("outer_only", "只用屏幕真正的角", "bool", false, std::nullopt,
                                 "两台显示器相接处的角不触发"),
              ModifiersParam("例如 ctrl、ctrl+alt；留空则不需要"),
          },
          [watch = std::move(watch), log = std::move(log)](const config::Params& params) {
            return CornerTrigger::New(params, watch, log);
          }};
}

base::Result<std::unique_ptr<Trigger>> CornerTrigger::New(const config::Params& params,
                                                          platform::DisplayChanges& displays,
                                                          std::shared_ptr<base::Logger> log) {
  // A trigger made this way gets a PointerWatch of its own instead of sharing one.
  return New(params, std::make_shared<PointerWatch>(displays), std::move(log));
}

base::Result<std::unique_ptr<Trigger>> CornerTrigger::New(const config::Params& params,
                                                          std::shared_ptr<PointerWatch> watch,
                                                          std::shared_ptr<base::Logger> log) {
  const auto corner = params.find("corner");
  if (corner == params.end() || !corner->second.is_string() || corner->second.get<std::string>().empty()) {
    return base::Error("mouse_corner: missing param \"corner\"", &kCornerMissing);
  }
  const std::string name = corner->second.get<std::string>();
  const std::optional<platform::Corner> which = platform::ParseCorner(name);
  if (!which) {
    return base::Error(base::Format("mouse_corner: invalid corner %q", {name}), &kCornerInvalid);
  }
  std::string screen = "all";
  // A missing, empty or non-string value keeps the default "all".
  if (const auto s = params.find("screen");
      s != params.end() && s->second.is_string() && !s->second.get<std::string>().empty()) {
    screen = s->second.get<std::string>();
  }
  Gates gates;
  const std::int32_t delay = ReadInt32(params, "delay_ms", 0);
  // Zero is allowed and means that the corner fires on entry.
  if (delay < 0) {
    return base::Error("mouse_corner: delay_ms must be >= 0", &kCornerDelayNegative);
  }
  gates.delay = std::chrono::milliseconds(delay);
  gates.outer_only = ReadFlag(params, "outer_only");
  VT_ASSIGN_OR_RETURN(gates.pointer, ReadPointerGates(params, kMouseCorner));
  gates.conditions = ConditionsOf(params, {"delay_ms", "ignore_when_button_down", "modifiers", "outer_only"});
  return std::unique_ptr<Trigger>(new CornerTrigger(name, *which, std::move(screen), ThresholdPx(params),
                                                    std::move(gates), std::move(watch), std::move(log)));
}

// With outer_only, the restriction to the primary monitor is not passed to the base but applied in
// Hit through origin_only_, because telling an outer corner from a shared one takes the
// neighbouring monitors too. The near-miss range is four times the threshold: 32 gives 128, while
// 1000000000 would give 4000000000 and is capped at INT32_MAX.
CornerTrigger::CornerTrigger(std::string corner, platform::Corner which, std::string screen,
                             std::int32_t threshold, Gates gates, std::shared_ptr<PointerWatch> watch,
                             std::shared_ptr<base::Logger> log)
    : PointerTrigger("trigger.corner.loop", platform::kMouseMove, screen == "primary" && !gates.outer_only,
                     gates.pointer.ignore_buttons, std::move(watch)),
      corner_(std::move(corner)),
      which_(which),
      screen_(std::move(screen)),
      threshold_(threshold),
      // Near misses help to tune the threshold; the saturating product keeps huge thresholds sane.
      near_threshold_(
          static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{threshold} * 4, INT32_MAX))),
      log_(std::move(log)),
      gates_(std::move(gates)),
      origin_only_(screen_ == "primary" && gates_.outer_only) {}

CornerTrigger::~CornerTrigger() { (void)Stop(); }

// The smaller range is tested first, since a position inside it also lies within the near-miss
// range.
CornerTrigger::Zone CornerTrigger::ZoneOf(std::span<const platform::MonitorRect> rects, std::int32_t x,
                                          std::int32_t y) const noexcept {
  if (Hit(rects, x, y, threshold_)) {
    return Zone::kIn;
  }
  return Hit(rects, x, y, near_threshold_) ? Zone::kNear : Zone::kOut;
}

bool CornerTrigger::Hit(std::span<const platform::MonitorRect> rects, std::int32_t x, std::int32_t y,
                        std::int32_t threshold) const noexcept {
  return gates_.outer_only ? platform::OuterCornerHit(rects, x, y, threshold, which_, origin_only_)
                           : platform::CornerHit(rects, x, y, threshold, which_);
}

bool CornerTrigger::Matters(const platform::MouseEvent& ev, std::span<const platform::MonitorRect> rects,
                            std::uint64_t publication) noexcept {
  if (ev.message != platform::kMouseMove) {
    return false;
  }
  // Other rectangles than those of the last move handed over: Handle's state is not known.
  if (publication != gate_publication_) {
    gate_publication_ = publication;
    // Equals no result of ZoneOf, so the next move is handed over whatever its position.
    gate_zone_ = Zone::kUnknown;
  }
  Zone zone = ZoneOf(rects, ev.x, ev.y);
  // The near-miss zone differs from the rest of the screen only by its debug record.
  if (zone == Zone::kNear && !log_->Enabled(base::Level::kDebug)) {
    // Going from the corner into the near-miss range still counts as a change here, so Handle
    // learns that the pointer has left.
    zone = Zone::kOut;
  }
  if (zone != gate_zone_) {
    gate_zone_ = zone;
    return true;
  }
  // Inside the zone Handle fires nothing more and outside it does nothing; in the near-miss zone it may
  // write its record (at most one per gap, which it keeps itself).
  return zone == Zone::kNear;
}

void CornerTrigger::ArmGate(std::uint64_t publication) {
  // A pointer that rested in the zone when the last run stopped does not fire again until it leaves.
  gate_zone_ = in_ ? Zone::kIn : Zone::kOut;
  // Without this the first move would look like a new layout and reset the zone just set.
  gate_publication_ = publication;
}

std::optional<Event> CornerTrigger::Handle(const platform::MouseEvent& ev, platform::MonitorLayout& layout) {
  // NoteButton runs before the message test so that button events reach it even though they end
  // here.
  if (NoteButton(ev) || ev.message != platform::kMouseMove) {
    return std::nullopt;  // buttons and the wheel never fire a corner
  }
  const Zone zone = ZoneOf(layout.Current(), ev.x, ev.y);
  if (zone == Zone::kIn) {
    if (in_) {
      return std::nullopt;
    }
    // Set before the delay and before Fire's checks, so each entry gets one attempt. If a button
    // or a missing modifier blocks it, pressing the right keys afterwards does not help; the
    // pointer must leave and enter again.
    in_ = true;
    if (gates_.delay.count() > 0) {
      // Due fires later unless the pointer leaves first. With delay_ms 500, leaving after 300 ms
      // cancels it, and the next entry waits the full 500 again.
      ArmDue(gates_.delay);
      return std::nullopt;
    }
    return Fire();
  }
  if (in_) {
    DisarmDue();  // left before the delay was over
  }
  // The near-miss range counts as outside, so moving there and back is a new entry.
  in_ = false;
  if (zone == Zone::kNear) {
    const auto now = std::chrono::steady_clock::now();
    // The zero time point means nothing has been logged yet; testing it lets the first near miss
    // through whatever the clock reads.
    if (last_near_ == std::chrono::steady_clock::time_point{} || now - last_near_ > kCornerNearLogGap) {
      last_near_ = now;
      log_->Debug(
          "corner near but not hit",
          {{"corner", corner_}, {"pos", base::Format("(%d,%d)", {ev.x, ev.y})}, {"threshold", threshold_}});
    }
  }
  return std::nullopt;
}

std::optional<Event> CornerTrigger::Due() {
  // Armed on entry and disarmed on leaving: the pointer has stayed in the zone all along.
  return Fire();
}

// With a delay these checks apply when it runs out, not on entry: a modifier pressed while waiting
// counts, and one released before the end blocks the event.
std::optional<Event> CornerTrigger::Fire() {
  if (gates_.pointer.ignore_buttons && ButtonHeld()) {
    return std::nullopt;
  }
  if (!ModifiersHeld(gates_.pointer.modifiers)) {
    return std::nullopt;
  }
  return Event{
      kMouseCorner, base::Clock::now(), {{"corner", corner_}, {"screen", screen_}}, gates_.conditions};
}

}  // namespace vantrel::trigger
