// Desktop notifications of the actions: the debounced confirmation toasts of the volume, mute and
// brightness actions, and the notification call itself (NotifyDesktop), shown by the GUI toolkit. One
// process-wide pending slot: toasts scheduled within the debounce delay of each other replace one
// another and only the last is shown. Every function may be called from any thread; all but
// NotifyDesktop return at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "base/timer.h"
#include "gui/notify.h"

namespace vantrel::action {

inline constexpr std::chrono::milliseconds kToastDebounce{500};
// How long a flushed toast waits for the toolkit's answer.
inline constexpr std::chrono::seconds kToastSendTimeout{5};

// Stores the global toast switch; switching off also drops a pending toast and its timer.
void SetToastEnabled(bool on);

// The timer service that runs the debounce: the process's shared one unless one is set here. Tests set a
// manual service and move its clock; null goes back to the shared one. Set it while no toast is pending.
void SetToastTimers(std::shared_ptr<base::TimerService> timers);

// Schedules the toast of a volume or mute change: kind is "up", "down", "mute", "unmute" or any other
// word for an unknown mute state; percent is used for "up" and "down" only. A toast that cannot be
// shown is recorded in `log`.
void NotifyVolumeAllowed(int percent, const std::string& kind, bool allowed,
                         const std::shared_ptr<base::Logger>& log);

// Replaces the pending toast and restarts the debounce timer; nothing when allowed is false or the
// global switch is off.
void ScheduleToast(const std::string& title, const std::string& text, bool allowed,
                   const std::shared_ptr<base::Logger>& log);

// Shows one notification through the toolkit and waits for its answer, but no longer than `ctx` lives:
// a toolkit that never answers must not hold a rule run past its deadline. Errors:
// "当前环境不支持桌面通知" when the system has no notifications; the toolkit's error;
// "notification backend unavailable: %v" when the toolkit call threw; "notification not answered: %w"
// with the context's error when the wait was cut short.
base::Status NotifyDesktop(const base::Context& ctx, const std::string& title, const std::string& body);

// The toolkit side of NotifyDesktop (the process's Application by default). Tests replace it; an empty
// Supported or Show restores the default.
struct DesktopNotifier {
  std::function<bool()> supported;
  std::function<base::Status(const gui::Notification&)> show;
};
void SetDesktopNotifier(DesktopNotifier notifier);

}  // namespace vantrel::action
