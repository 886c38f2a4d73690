/*
 * Turns wheel messages near a screen edge into trigger events, at most one per message. The
 * factory checks the parameters once and fixes them as constants; the gathered wheel part is what
 * changes while running. Matters filters by message and zone on the hook thread. Handle repeats
 * both tests with the current monitors on the reading task, then applies the button and modifier
 * gates, feeds the notcher and filters by direction. That order decides what counts: a message
 * refused before Feed leaves the gathered part as it was, one filtered after Feed has already
 * changed it.
 */
#include "trigger/mouse_edge_wheel.h"

#include "base/text.h"
#include "trigger/modifiers.h"
#include "trigger/params.h"

namespace vantrel::trigger {

int WheelNotcher::Feed(int delta) {
  if (delta == 0) {
    return 0;
  }
  // With 90 gathered, a delta of -120 gives a notch down at once; without the reset the sum would
  // be -30 and the turn would go unanswered.
  if ((delta > 0 && acc_ < 0) || (delta < 0 && acc_ > 0)) {
    acc_ = 0;
  }
  acc_ += delta;
  if (acc_ >= kWheelDeltaPerNotch) {
    // The rest is kept for the next message: 80 and then 80 make 160, which gives one notch and
    // leaves 40.
    acc_ -= kWheelDeltaPerNotch;
    return 1;
  }
  if (acc_ <= -kWheelDeltaPerNotch) {
    acc_ += kWheelDeltaPerNotch;
    return -1;
  }
  return 0;
}

Kind EdgeWheelKind(std::shared_ptr<PointerWatch> watch) {
  return {kMouseEdgeWheel,
          "屏幕边缘滚轮",
          {
              config::SelectParam("edge", "屏幕边缘", false, "top", {"top", "bottom", "left", "right"},
                                  {"上边缘", "下边缘", "左边缘", "右边缘"}, ""),
              ThresholdParam("光标位于边缘该像素范围内才响应滚轮（默认 32）"),
              config::SelectParam("direction", "滚轮方向过滤", false, "", {"", "up", "down"},
                                  {"任意方向", "向上", "向下"},
                                  "任意方向：上下都触发；向上/向下：仅该方向触发（作为事件匹配条件）"),
              ModifiersParam("滚动时须按住，例如 ctrl；留空则不需要"),
              IgnoreButtonsParam("按住鼠标键时不响应", "按住任一鼠标键时滚轮不触发"),
          },
          [watch = std::move(watch)](const config::Params& params) {
            // Passes a copy and keeps its own, so the triggers made from this descriptor share one
            // reading task.
            return EdgeWheelTrigger::New(params, watch);
          }};
}

base::Result<std::unique_ptr<Trigger>> EdgeWheelTrigger::New(const config::Params& params,
                                                             platform::DisplayChanges& displays) {
  return New(params, std::make_shared<PointerWatch>(displays));
}

base::Result<std::unique_ptr<Trigger>> EdgeWheelTrigger::New(const config::Params& params,
                                                             std::shared_ptr<PointerWatch> watch) {
  std::string edge = "top";
  // A value that is not a string falls back to "top" as well; only a non-empty string can fail in
  // ParseEdge.
  if (const auto e = params.find("edge");
      e != params.end() && e->second.is_string() && !e->second.get<std::string>().empty()) {
    edge = e->second.get<std::string>();
  }
  const std::optional<platform::Edge> which = platform::ParseEdge(edge);
  if (!which) {
    return base::Error(base::Format("mouse_edge_wheel: invalid edge %q", {edge}), &kEdgeInvalid);
  }
  int only = 0;
  if (const auto d = params.find("direction"); d != params.end() && d->second.is_string()) {
    const std::string& dir = d->second.get_ref<const std::string&>();
    // Uses the signs Feed returns, so Handle can compare the two directly.
    only = dir == "up" ? 1 : dir == "down" ? -1 : 0;
  }
  VT_ASSIGN_OR_RETURN(const PointerGates gates, ReadPointerGates(params, kMouseEdgeWheel));
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<Trigger>(
      new EdgeWheelTrigger(std::move(edge), *which, ThresholdPx(params), only, gates,
                           ConditionsOf(params, {"ignore_when_button_down", "modifiers"}), std::move(watch)));
}

// The hook must deliver button messages when `ignore_buttons` is set, or ButtonHeld would stay
// false; hence the flag goes to the base too.
EdgeWheelTrigger::EdgeWheelTrigger(std::string edge, platform::Edge which, std::int32_t threshold,
                                   int only_direction, PointerGates gates,
                                   std::shared_ptr<const Conditions> conditions,
                                   std::shared_ptr<PointerWatch> watch)
    : PointerTrigger("trigger.edgeWheel.loop", platform::kMouseWheel, false, gates.ignore_buttons,
                     std::move(watch)),
      edge_(std::move(edge)),
      which_(which),
      threshold_(threshold),
      only_direction_(only_direction),
      gates_(gates),
      conditions_(std::move(conditions)) {}

EdgeWheelTrigger::~EdgeWheelTrigger() { (void)Stop(); }

// Button messages do not come here: Wants passes them on before it would ask.
bool EdgeWheelTrigger::Matters(const platform::MouseEvent& ev, std::span<const platform::MonitorRect> rects,
                               std::uint64_t /*publication*/) noexcept {
  // Outside the zone Handle leaves even the gathered part alone.
  return ev.message == platform::kMouseWheel && platform::EdgeHit(rects, ev.x, ev.y, threshold_, which_);
}

std::optional<Event> EdgeWheelTrigger::Handle(const platform::MouseEvent& ev,
                                              platform::MonitorLayout& layout) {
  // NoteButton goes first because it also records the button state that later wheel messages are
  // tested against.
  if (NoteButton(ev) || ev.message != platform::kMouseWheel) {
    return std::nullopt;  // moves, buttons and the horizontal wheel
  }
  // Outside the zone the accumulator is left alone: a part gathered before the pointer left still
  // counts when it comes back.
  if (!platform::EdgeHit(layout.Current(), ev.x, ev.y, threshold_, which_)) {
    return std::nullopt;
  }
  if ((gates_.ignore_buttons && ButtonHeld()) || !ModifiersHeld(gates_.modifiers)) {
    return std::nullopt;
  }
  const int notch = notch_.Feed(platform::WheelDelta(ev));
  // The direction is tested after Feed, so the unwanted direction still counts: with "up" only and
  // 90 gathered, a delta of -30 emits nothing but leaves -30.
  if (notch == 0 || (only_direction_ != 0 && notch != only_direction_)) {
    return std::nullopt;
  }
  return Event{kMouseEdgeWheel,
               base::Clock::now(),
               {{"edge", edge_}, {"direction", notch > 0 ? "up" : "down"}},
               conditions_};
}

}  // namespace vantrel::trigger
