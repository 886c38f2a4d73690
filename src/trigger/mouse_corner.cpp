#include "trigger/mouse_corner.h"

#include "base/text.h"
#include "trigger/params.h"

namespace vantrel::trigger {

Kind CornerKind(platform::DisplayChanges& displays, std::shared_ptr<base::Logger> log) {
  return {kMouseCorner,
          "鼠标进入屏幕角落",
          {
              config::SelectParam("corner", "屏幕角落", true, "bottom_left",
                                  {"top_left", "top_right", "bottom_left", "bottom_right"},
                                  {"左上角", "右上角", "左下角", "右下角"}, ""),
              config::SelectParam("screen", "显示器", false, "all", {"all", "primary"},
                                  {"所有显示器", "仅主显示器"}, "光标进入指定显示器的角落时触发"),
              ThresholdParam("光标进入角落该像素范围内才算命中（默认 32）"),
          },
          [&displays, log = std::move(log)](const config::Params& params) {
            return CornerTrigger::New(params, displays, log);
          }};
}

base::Result<std::unique_ptr<Trigger>> CornerTrigger::New(const config::Params& params,
                                                          platform::DisplayChanges& displays,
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
  if (const auto s = params.find("screen");
      s != params.end() && s->second.is_string() && !s->second.get<std::string>().empty()) {
    screen = s->second.get<std::string>();
  }
  return std::unique_ptr<Trigger>(
      new CornerTrigger(name, *which, std::move(screen), ThresholdPx(params), displays, std::move(log)));
}

CornerTrigger::CornerTrigger(std::string corner, platform::Corner which, std::string screen,
                             std::int32_t threshold, platform::DisplayChanges& displays,
                             std::shared_ptr<base::Logger> log)
    : PointerTrigger("trigger.corner.loop", platform::kMouseMove, displays),
      corner_(std::move(corner)),
      which_(which),
      screen_(std::move(screen)),
      threshold_(threshold),
      log_(std::move(log)) {}

CornerTrigger::~CornerTrigger() { (void)Stop(); }

std::optional<Event> CornerTrigger::Handle(const platform::MouseEvent& ev, platform::MonitorLayout& layout) {
  if (ev.message != platform::kMouseMove) {
    return std::nullopt;  // buttons and the wheel never fire a corner
  }
  const std::vector<platform::MonitorRect>& rects = layout.Current();
  if (platform::CornerHit(rects, ev.x, ev.y, threshold_, which_)) {
    if (in_) {
      return std::nullopt;
    }
    in_ = true;
    return Event{kMouseCorner, base::Clock::now(), {{"corner", corner_}, {"screen", screen_}}};
  }
  in_ = false;
  // Near misses help to tune the threshold; the saturating product keeps huge thresholds sane.
  const std::int64_t near_zone = std::min<std::int64_t>(std::int64_t{threshold_} * 4, INT32_MAX);
  if (platform::CornerHit(rects, ev.x, ev.y, static_cast<std::int32_t>(near_zone), which_)) {
    const auto now = std::chrono::steady_clock::now();
    if (last_near_ == std::chrono::steady_clock::time_point{} || now - last_near_ > kCornerNearLogGap) {
      last_near_ = now;
      log_->Debug(
          "corner near but not hit",
          {{"corner", corner_}, {"pos", base::Format("(%d,%d)", {ev.x, ev.y})}, {"threshold", threshold_}});
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::trigger
