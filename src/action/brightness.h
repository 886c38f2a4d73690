// The action kinds "brightness_up" and "brightness_down": each adds its change ("steps" percentage
// points, 1..100) to a brightness queue and returns at once; the queue's worker applies it and shows the
// result (action/brightness_queue.h). Execute never fails and never waits for a monitor, so it is safe on
// any thread; when the run's context carries a LateResult slot (action/late_result.h), the queue reports
// the change's outcome through it. Instances hold no state of their own beyond their direction and queue.
// "monitors" "under_pointer" changes only the monitor under the pointer as it is when the action runs
// (and shows its level on it); "all", or no value, changes every monitor.
#pragma once

#include "action/action.h"
#include "action/brightness_queue.h"

namespace vantrel::action {

// Identity of Validate's refusal, for the settings window's own words.
inline constexpr base::ErrorKind kBrightnessNegative{"brightness steps negative"};
inline constexpr base::ErrorKind kBrightnessMonitorsInvalid{"brightness monitors invalid"};

// The kinds' descriptors ("屏幕调亮", "屏幕调暗"; "steps" and "monitors").
Kind BrightnessUpKind(BrightnessQueue& queue);
Kind BrightnessDownKind(BrightnessQueue& queue);

class BrightnessAction : public Action {
 public:
  // dir > 0: "brightness_up", otherwise "brightness_down". The queue must outlive the action.
  BrightnessAction(int dir, BrightnessQueue& queue) : dir_(dir > 0 ? 1 : -1), queue_(queue) {}

  base::Status Execute(const base::Context& ctx, const config::Params& params) override;
  // "steps" below 0: "brightness: steps must be >= 0" (kBrightnessNegative); "monitors" other than
  // "all", "under_pointer" or empty: "brightness: monitors must be \"all\" or \"under_pointer\""
  // (kBrightnessMonitorsInvalid).
  base::Status Validate(const config::Params& params) const override;

 private:
  int dir_;
  BrightnessQueue& queue_;
};

}  // namespace vantrel::action
