#include "action/brightness.h"

#include <algorithm>

#include "action/late_result.h"
#include "action/notify.h"
#include "action/params.h"

namespace vantrel::action {

base::Status BrightnessAction::Execute(const base::Context& ctx, const config::Params& params) {
  std::int64_t steps = GetInt(params, "steps");
  if (steps <= 0) {
    steps = 1;
  }
  steps = std::min<std::int64_t>(steps, 100);
  // The change is applied on the queue's worker: how it went is told to the run's listener from there.
  queue_.Queue(static_cast<int>(steps) * dir_, NotificationsAllowed(ctx), TakeLateResult(ctx));
  return {};
}

namespace {

ParamSpec StepsParam() {
  return config::Ranged(
      config::ValueParam("steps", "步进(百分比)", "int", false, 5, "每格滚轮改变的亮度百分比（1-100）"), 0);
}

}  // namespace

Kind BrightnessUpKind(BrightnessQueue& queue) {
  return {"brightness_up", "屏幕调亮", {StepsParam()}, [&queue] {
            return std::make_shared<BrightnessAction>(+1, queue);
          }};
}

Kind BrightnessDownKind(BrightnessQueue& queue) {
  return {"brightness_down", "屏幕调暗", {StepsParam()}, [&queue] {
            return std::make_shared<BrightnessAction>(-1, queue);
          }};
}

base::Status BrightnessAction::Validate(const config::Params& params) const {
  if (GetInt(params, "steps") < 0) {
    return base::Error("brightness: steps must be >= 0", &kBrightnessNegative);
  }
  return {};
}

}  // namespace vantrel::action
