// Desktop notifications of the actions: the debounced confirmation toasts of the volume, mute and
// brightness actions, and the notification call itself (NotifyDesktop), shown by the GUI toolkit. One
// Toasts object per program, made and owned by its composition root (app/program.h) and handed to the
// volume and brightness services, the notification kind and the runtime; tests make their own. It has
// one pending slot: toasts scheduled within the debounce delay of each other replace one another and
// only the last is shown. Every method may be called from any thread; all but NotifyDesktop return at
// once.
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

namespace vantrel::gui {
class Application;
}  // namespace vantrel::gui

namespace vantrel::action {

inline constexpr std::chrono::milliseconds kToastDebounce{500};
// How long a flushed toast waits for the toolkit's answer.
inline constexpr std::chrono::seconds kToastSendTimeout{5};

// The toolkit side of NotifyDesktop: whether the system shows notifications now, and the call that
// shows one. Both are set.
struct DesktopNotifier {
  std::function<bool()> supported;
  std::function<base::Status(const gui::Notification&)> show;
};

// The notifications of `app`, which must outlive every use of the result.
DesktopNotifier ApplicationNotifier(gui::Application& app);

class Toasts {
 public:
  // `timers` runs the debounce (the process's shared service in the program; tests give a manual one
  // and move its clock) and outlives this object.
  Toasts(DesktopNotifier notifier, base::TimerService& timers);
  // Drops a pending toast and its timer. A toast already handed to the toolkit finishes on its own.
  ~Toasts();
  Toasts(const Toasts&) = delete;
  Toasts& operator=(const Toasts&) = delete;

  // Stores the global toast switch (action/notify.h); switching off also drops a pending toast and its
  // timer.
  void SetEnabled(bool on);

  // Schedules the toast of a volume or mute change: kind is "up", "down", "mute", "unmute" or any other
  // word for an unknown mute state; percent is used for "up" and "down" only. A toast that cannot be
  // shown is recorded in `log`.
  void NotifyVolume(int percent, const std::string& kind, bool allowed,
                    const std::shared_ptr<base::Logger>& log);

  // Replaces the pending toast and restarts the debounce timer; nothing when allowed is false or the
  // global switch is off.
  void Schedule(const std::string& title, const std::string& text, bool allowed,
                const std::shared_ptr<base::Logger>& log);

  // Shows one notification through the toolkit and waits for its answer, but no longer than `ctx` lives:
  // a toolkit that never answers must not hold a rule run past its deadline. Errors:
  // "当前环境不支持桌面通知" when the system has no notifications; the toolkit's error;
  // "notification backend unavailable: %v" when the toolkit call threw; "notification not answered: %w"
  // with the context's error when the wait was cut short.
  base::Status NotifyDesktop(const base::Context& ctx, const std::string& title, const std::string& body);

 private:
  struct State;
  // Shared with the debounce's timer and the task that flushes it, either of which may still run when
  // this object goes.
  std::shared_ptr<State> state_;
};

}  // namespace vantrel::action
