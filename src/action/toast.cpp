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

struct ToastState {
  std::mutex mu;  // guards pending, timer and timers; never held while a toast is sent
  std::optional<ToastContent> pending;
  base::Timer timer;
  std::shared_ptr<base::TimerService> timers;  // null: the shared service

  std::mutex notifier_mu;
  DesktopNotifier notifier;
};

ToastState& T() {
  static ToastState* const s = new ToastState();
  return *s;
}

DesktopNotifier CurrentNotifier() {
  std::lock_guard<std::mutex> lock(T().notifier_mu);
  DesktopNotifier n = T().notifier;
  if (!n.supported) {
    n.supported = [] { return gui::Application::Get().NotificationsSupported(); };
  }
  if (!n.show) {
    n.show = [](const gui::Notification& note) { return gui::Application::Get().ShowNotification(note); };
  }
  return n;
}

base::Status BackendUnavailable() {
  return base::Error(base::Format("notification backend unavailable: %v", {base::CurrentExceptionText()}));
}

void FlushToast() {
  std::optional<ToastContent> toast;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    toast.swap(T().pending);
  }
  // The switch is read again: a toast scheduled before it went off is not shown.
  if (!toast || !ToastSwitch()) {
    return;
  }
  auto [ctx, cancel] = base::Context::WithTimeout(base::Context::Background(), kToastSendTimeout);
  const base::Status st = NotifyDesktop(ctx, toast->title, toast->text);
  cancel();
  if (!st.ok()) {
    toast->log->Warn("volume toast failed", {{"err", st.error()}});
  }
}

}  // namespace

void SetToastEnabled(bool on) {
  StoreToastSwitch(on);
  if (!on) {
    std::lock_guard<std::mutex> lock(T().mu);
    if (T().timer.valid()) {
      T().timer.Stop();
      T().timer = {};
    }
    T().pending.reset();
  }
}

void SetToastTimers(std::shared_ptr<base::TimerService> timers) {
  std::lock_guard<std::mutex> lock(T().mu);
  T().timers = std::move(timers);
}

void NotifyVolumeAllowed(int percent, const std::string& kind, bool allowed,
                         const std::shared_ptr<base::Logger>& log) {
  if (kind == "up" || kind == "down") {
    ScheduleToast("音量调节", base::Format("音量: %d%%", {percent}), allowed, log);
  } else if (kind == "mute") {
    ScheduleToast("静音", "已静音", allowed, log);
  } else if (kind == "unmute") {
    ScheduleToast("静音", "未静音", allowed, log);
  } else {
    ScheduleToast("静音", "静音已切换", allowed, log);
  }
}

void ScheduleToast(const std::string& title, const std::string& text, bool allowed,
                   const std::shared_ptr<base::Logger>& log) {
  if (!allowed || !ToastSwitch()) {
    return;
  }
  std::lock_guard<std::mutex> lock(T().mu);
  T().pending = ToastContent{title, text, log};
  if (T().timer.valid()) {
    T().timer.Stop();
  }
  // The timer thread only hands over: the toolkit call may be slow and timers must stay short.
  base::TimerService& timers = T().timers ? *T().timers : base::TimerService::Shared();
  T().timer = timers.After(
      kToastDebounce, [] { base::Go("volumeToast.flushToast", FlushToast); }, "volumeToast.timer");
}

base::Status NotifyDesktop(const base::Context& ctx, const std::string& title, const std::string& body) {
  const DesktopNotifier notifier = CurrentNotifier();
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

void SetDesktopNotifier(DesktopNotifier notifier) {
  std::lock_guard<std::mutex> lock(T().notifier_mu);
  T().notifier = std::move(notifier);
}

}  // namespace vantrel::action
