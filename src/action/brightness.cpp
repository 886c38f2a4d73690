/*
 * Turns a rule's parameters into one signed change in percentage points and hands it to the
 * brightness queue, for one monitor or for all of them. The two descriptors differ only in id,
 * name and direction, and their factories hold the queue by reference, so it must outlive them
 * too. Validate is stricter than Execute, which clamps bad steps and treats an unknown monitors
 * value as every monitor.
 */
#include "action/brightness.h"

#include <algorithm>

#include "action/late_result.h"
#include "action/notify.h"
#include "action/params.h"
#include "platform/screen.h"

namespace vantrel::action {

base::Status BrightnessAction::Execute(const base::Context& ctx, const config::Params& params) {
  std::int64_t steps = GetInt(params, "steps");
  if (steps <= 0) {
    steps = 1;
  }
  // Steps is now within 1..100, so the narrowing to int loses nothing: 250 on the dimming action
  // becomes -100.
  steps = std::min<std::int64_t>(steps, 100);
  // The change is applied on the queue's worker: how it went is told to the run's listener from there.
  const int delta = static_cast<int>(steps) * dir_;
  if (GetString(params, "monitors") == "under_pointer") {
    // Where the pointer is now: the gesture that fired the rule has just happened there.
    if (const platform::CursorPoint p = platform::CursorPos(); p.ok) {
      queue_.QueueAt({p.x, p.y}, delta, NotificationsAllowed(ctx), TakeLateResult(ctx));
      return {};
    }
  }
  // Also reached when the pointer's position could not be read: the change then goes to every
  // monitor.
  queue_.Queue(delta, NotificationsAllowed(ctx), TakeLateResult(ctx));
  return {};
}

namespace {

ParamSpec StepsParam() {
  return config::Ranged(
      config::ValueParam("steps", "步进(百分比)", "int", false, 5, "每格滚轮改变的亮度百分比（1-100）"), 0);
}

ParamSpec MonitorsParam() {
  return config::SelectParam("monitors", "调节哪些显示器", false, "all", {"all", "under_pointer"},
                             {"所有显示器", "光标所在的显示器"}, "光标所在：只调那一台，提示条也显示在那台");
}

}  // namespace

Kind BrightnessUpKind(BrightnessQueue& queue) {
  return {"brightness_up", "屏幕调亮", {StepsParam(), MonitorsParam()}, [&queue] {
            return std::make_shared<BrightnessAction>(+1, queue);
          }};
}

Kind BrightnessDownKind(BrightnessQueue& queue) {
  return {"brightness_down", "屏幕调暗", {StepsParam(), MonitorsParam()}, [&queue] {
            return std::make_shared<BrightnessAction>(-1, queue);
          }};
}

base::Status BrightnessAction::Validate(const config::Params& params) const {
  // Zero passes, since Execute turns it into one step.
  if (GetInt(params, "steps") < 0) {
    return base::Error("brightness: steps must be >= 0", &kBrightnessNegative);
  }
  if (const std::string monitors = GetString(params, "monitors");
      !monitors.empty() && monitors != "all" && monitors != "under_pointer") {
    return base::Error(R"(brightness: monitors must be "all" or "under_pointer")",
                       &kBrightnessMonitorsInvalid);
  }
  return {};
}

}  // namespace vantrel::action
