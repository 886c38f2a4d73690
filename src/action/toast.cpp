#include "action/toast.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "action/notify.h"
#include "base/task.h"
#include "base/text.h"
#include "gui/app.h"

namespace vantrel::action {
namespace {

struct ToastContent {
  std::string title;
  std::string text;
  std::shared_ptr<base::Logger> log;  // where a failure to show it is recorded
};

base::Status BackendUnavailable() {
  return base::Error(base::Format("notification backend unavailable: %v", {base::CurrentExceptionText()}));
}

base::Status Notify(const DesktopNotifier& notifier, const base::Context& ctx, const std::string& title,
                    const std::string& body) {
  try {
    if (!notifier.supported()) {
      return base::Error("当前环境不支持桌面通知");
    }
  } catch (...) {
    return BackendUnavailable();
  }

  // The call runs on a task of its own so that this caller can give up when its context ends; the
  // task finishes on its own and drops the answer nobody waits for any more.
  struct Call {
    std::mutex mu;
    std::condition_variable cv;
    bool answered = false;
    base::Status result;
  };
  auto call = std::make_shared<Call>();
  base::Go("notifyDesktop", [call, show = notifier.show, note = gui::Notification{title, body}] {
    base::Status st;
    try {
      st = show(note);
    } catch (...) {
      st = BackendUnavailable();
    }
    std::lock_guard<std::mutex> lock(call->mu);
    call->result = std::move(st);
    call->answered = true;
    call->cv.notify_all();
  });
  const std::uint64_t wake = ctx.OnDone([call] {
    std::lock_guard<std::mutex> lock(call->mu);
    call->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(call->mu);
  call->cv.wait(lock, [&] { return call->answered || ctx.Done(); });
  const bool answered = call->answered;
  base::Status result = call->result;
  lock.unlock();
  ctx.RemoveOnDone(wake);
  if (!answered) {
    return base::Error::Wrap("notification not answered", *ctx.Err());
  }
  return result;
}

}  // namespace

struct Toasts::State {
  State(DesktopNotifier n, base::TimerService& t) : notifier(std::move(n)), timers(t) {}

  // Drops the pending toast and stops its timer.
  void DropLocked() {
    if (timer.valid()) {
      timer.Stop();
      timer = {};
    }
    pending.reset();
  }

  void Flush() {
    std::optional<ToastContent> toast;
    {
      std::lock_guard<std::mutex> lock(mu);
      toast.swap(pending);
    }
    // The switch is read again: a toast scheduled before it went off is not shown.
    if (!toast || !ToastSwitch()) {
      return;
    }
    auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), kToastSendTimeout);
    const base::Status st = Notify(notifier, ctx, toast->title, toast->text);
    cancel();
    if (!st.ok()) {
      toast->log->Warn("volume toast failed", {{"err", st.error()}});
    }
  }

  const DesktopNotifier notifier;
  base::TimerService& timers;
  std::mutex mu;  // guards pending and timer; never held while a toast is sent
  std::optional<ToastContent> pending;
  base::Timer timer;
};

DesktopNotifier ApplicationNotifier(gui::Application& app) {
  return {[&app] { return app.NotificationsSupported(); },
          [&app](const gui::Notification& note) { return app.ShowNotification(note); }};
}

Toasts::Toasts(DesktopNotifier notifier, base::TimerService& timers)
    : state_(std::make_shared<State>(std::move(notifier), timers)) {}

Toasts::~Toasts() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->DropLocked();
}

void Toasts::SetEnabled(bool on) {
  StoreToastSwitch(on);
  if (!on) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->DropLocked();
  }
}

void Toasts::NotifyVolume(int percent, const std::string& kind, bool allowed,
                          const std::shared_ptr<base::Logger>& log) {
  if (kind == "up" || kind == "down") {
    Schedule("音量调节", base::Format("音量: %d%%", {percent}), allowed, log);
  } else if (kind == "mute") {
    Schedule("静音", "已静音", allowed, log);
  } else if (kind == "unmute") {
    Schedule("静音", "未静音", allowed, log);
  } else {
    Schedule("静音", "静音已切换", allowed, log);
  }
}

void Toasts::Schedule(const std::string& title, const std::string& text, bool allowed,
                      const std::shared_ptr<base::Logger>& log) {
  if (!allowed || !ToastSwitch()) {
    return;
  }
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mu);
  s.pending = ToastContent{title, text, log};
  if (s.timer.valid()) {
    s.timer.Stop();
  }
  // The timer thread only hands over: the toolkit call may be slow and timers must stay short. The
  // flush keeps the state alive while it runs; a timer that fires after this object went finds none.
  s.timer = s.timers.After(
      kToastDebounce,
      [weak = std::weak_ptr<State>(state_)] {
        if (std::shared_ptr<State> state = weak.lock()) {
          base::Go("volumeToast.flushToast", [state] { state->Flush(); });
        }
      },
      "volumeToast.timer");
}

base::Status Toasts::NotifyDesktop(const base::Context& ctx, const std::string& title,
                                   const std::string& body) {
  return Notify(state_->notifier, ctx, title, body);
}

}  // namespace vantrel::action
