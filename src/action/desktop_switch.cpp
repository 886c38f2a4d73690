#include "action/desktop_switch.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "action/params.h"
#include "base/text.h"

namespace vantrel::action {
namespace {

class SwitchDesktopAction : public Action {
 public:
  SwitchDesktopAction(platform::VirtualDesktops& desktops, std::shared_ptr<base::Logger> log)
      : desktops_(desktops), log_(std::move(log)) {}

  base::Status Validate(const config::Params& params) const override {
    const std::string mode = GetString(params, "mode");
    if (mode != "alternate" && mode != "left" && mode != "right") {
      return base::Error(
          base::Format("switch_virtual_desktop: invalid mode %q (want alternate|left|right)", {mode}),
          &kDesktopModeInvalid);
    }
    const std::string method = GetString(params, "method");
    if (!method.empty() && method != "com" && method != "taskview" && method != "hotkey") {
      return base::Error(
          base::Format("switch_virtual_desktop: invalid method %q (want com|taskview|hotkey)", {method}),
          &kDesktopMethodInvalid);
    }
    if (GetInt(params, "taskview_delay_ms") < 0) {
      return base::Error("switch_virtual_desktop: taskview_delay_ms must be >= 0", &kDesktopDelayNegative);
    }
    return {};
  }

  base::Status Execute(const base::Context& /*ctx*/, const config::Params& params) override {
    const int d = Direction(GetString(params, "mode"));
    const std::string method = GetString(params, "method");
    const std::chrono::milliseconds delay(GetInt(params, "taskview_delay_ms"));

    if (method == "taskview" || method == "hotkey") {
      // A count that cannot be taken (no manager) does not stop the keys.
      if (const base::Result<int> n = desktops_.VirtualDesktopCount(); n.ok() && *n < 2) {
        return platform::TooFewDesktopsError(static_cast<std::size_t>(*n));
      }
      if (method == "hotkey") {
        return desktops_.SwitchVirtualDesktop(d);
      }
      return desktops_.SwitchDesktopViaTaskView(d, delay);
    }

    // A shell without the service is not asked again: each failed request costs a COM start-up, and
    // under Wine it leaves registry handles behind.
    if (no_desktop_service_.load()) {
      return desktops_.SwitchDesktopViaTaskView(d, delay);
    }
    base::Status st = desktops_.SwitchDesktopCOM(d);
    if (st.ok() || st.error().Is(platform::kTooFewDesktops)) {
      return st;  // Task View would not help with a single desktop
    }
    if (st.error().Is(platform::kNoDesktopService)) {
      no_desktop_service_.store(true);
    }
    // On a Windows build whose manager matches neither known layout this happens on every switch: say
    // so once, loudly, and quietly afterwards.
    const auto& log = log_;
    if (!com_failure_logged_.exchange(true)) {
      log->Warn("virtual desktop COM failed, falling back to task view", {{"err", st.error()}});
    } else {
      log->Debug("virtual desktop COM failed, falling back to task view", {{"err", st.error()}});
    }
    return desktops_.SwitchDesktopViaTaskView(d, delay);
  }

 private:
  // "left" -1, "right" +1; anything else alternates, starting to the right. The state flips even when
  // the switch then fails.
  int Direction(const std::string& mode) {
    if (mode == "left") {
      return -1;
    }
    if (mode == "right") {
      return 1;
    }
    std::lock_guard<std::mutex> lock(mu_);
    const int d = next_ != 0 ? next_ : 1;
    next_ = -d;
    return d;
  }

  platform::VirtualDesktops& desktops_;
  const std::shared_ptr<base::Logger> log_;
  std::mutex mu_;  // guards next_
  int next_ = 0;   // direction of the next alternating switch; 0 until alternation is first used
  std::atomic<bool> com_failure_logged_{false};
  std::atomic<bool> no_desktop_service_{false};  // set once the shell said its class is not registered
};

}  // namespace

std::shared_ptr<Action> NewSwitchDesktopAction(platform::VirtualDesktops& desktops,
                                               std::shared_ptr<base::Logger> log) {
  return std::make_shared<SwitchDesktopAction>(desktops, std::move(log));
}

Kind SwitchDesktopKind(std::shared_ptr<Action> shared) {
  return {"switch_virtual_desktop",
          "切换虚拟桌面",
          {config::SelectParam("mode", "切换方向", true, "alternate", {"alternate", "left", "right"},
                               {"交替往返", "上一个桌面", "下一个桌面"},
                               "交替往返：在相邻两个桌面之间来回切换；上一个/下一个桌面：总朝同一方向切换"),
           config::SelectParam("method", "切换方式", false, "com", {"com", "taskview", "hotkey"},
                               {"直接切换（推荐）", "经任务视图切换", "模拟 Win+Ctrl+方向键"},
                               "直接切换：最快，没有动画；经任务视图切换：打开任务视图选中目标桌面，较慢；"
                               "模拟 Win+Ctrl+方向键：与手动按快捷键相同，带系统动画"),
           config::Ranged(
               config::ValueParam("taskview_delay_ms", "Task View 等待(ms)", "int", false, 400,
                                  "选“经任务视图切换”时，打开任务视图后等待的毫秒数；0 表示按 400 毫秒"),
               0)},
          [shared = std::move(shared)] { return shared; }};
}

}  // namespace vantrel::action
