#include "action/delay.h"

#include <chrono>

#include "action/params.h"

namespace vantrel::action {
namespace {

// The longest wait. A run's deadline ends a delay long before this; the cap only keeps a huge "ms" from
// overflowing when it is turned into the clock's finer ticks.
constexpr std::chrono::hours kMaxDelay{24};

class DelayAction : public Action {
 public:
  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    const std::int64_t ms = GetInt(params, "ms");
    if (ms <= 0) {
      return {};
    }
    // A cancellable wait on the context itself: whichever way it ends, nothing stays scheduled.
    const auto wait = ms >= std::chrono::milliseconds(kMaxDelay).count()
                          ? std::chrono::milliseconds(kMaxDelay)
                          : std::chrono::milliseconds(ms);
    if (ctx.WaitFor(wait)) {
      return *ctx.Err();
    }
    return {};
  }
  base::Status Validate(const config::Params& params) const override {
    if (GetInt(params, "ms") < 0) {
      return base::Error("delay: ms must be >= 0", &kDelayNegative);
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<Action> NewDelayAction() { return std::make_shared<DelayAction>(); }

Kind DelayKind() {
  return {"delay",
          "延迟",
          {config::Ranged(config::ValueParam("ms", "延迟(毫秒)", "int", true, std::nullopt,
                                             "动作链中等待的毫秒数（>=0）"),
                          0)},
          NewDelayAction};
}

}  // namespace vantrel::action
