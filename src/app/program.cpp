#include "app/program.h"

#include <utility>

#include "action/desktop_switch.h"
#include "base/task.h"
#include "base/timer.h"

namespace vantrel::app {
namespace {

action::VolumeDeps VolumeServices(platform::Audio& audio, osd::Capsule& capsule, action::Toasts& toasts,
                                  const std::shared_ptr<base::Logger>& log) {
  return {
      &audio,
      [&capsule](int p) {
        capsule.Show({osd::Kind::kVolume, p, false, false});
      },
      [&capsule](int p, bool muted) {
        capsule.Show({osd::Kind::kMute, p, muted, false});
      },
      [&toasts, log](int p, const std::string& kind, bool allowed) {
        toasts.NotifyVolume(p, kind, allowed, log);
      },
      platform::RealSleep,
      [](std::string tag, std::function<void()> body) { base::Go(std::move(tag), std::move(body)); },
      log,
  };
}

action::BrightnessQueueDeps BrightnessQueueServices(platform::BrightnessController& brightness,
                                                    osd::Capsule& capsule, action::Toasts& toasts,
                                                    const std::shared_ptr<base::Logger>& log) {
  return {
      [&brightness](int delta) { return brightness.Adjust(delta); },
      [&capsule](int percent, bool software) {
        capsule.Show({osd::Kind::kBrightness, percent, false, software});
      },
      [&brightness](int delta, action::ScreenPoint at) { return brightness.AdjustAt(delta, at.x, at.y); },
      [&capsule](int percent, action::ScreenPoint at) {
        capsule.ShowNear({osd::Kind::kBrightness, percent, false, false}, gui::PixelPoint{at.x, at.y});
      },
      [&toasts, log](const std::string& title, const std::string& text, bool allowed) {
        toasts.Schedule(title, text, allowed, log);
      },
      &std::chrono::steady_clock::now,
      log,
  };
}

}  // namespace

Program::Program(std::shared_ptr<base::Logger> log, gui::Application& app, platform::SystemPorts system,
                 const ProgramKinds& kinds)
    : log_(std::move(log)),
      app_(app),
      system_(std::move(system)),
      toasts_(action::ApplicationNotifier(app_), base::TimerService::Shared()),
      audio_(*system_.audio, *system_.keys),
      brightness_(*system_.brightness),
      desktops_(*system_.desktops, *system_.keys, *system_.foreground),
      capsule_(osd::SystemCapsuleDeps(app_)),
      brightness_queue_(BrightnessQueueServices(brightness_, capsule_, toasts_, log_)),
      action_services_{.log = log_,
                       .volume = VolumeServices(audio_, capsule_, toasts_, log_),
                       .brightness = &brightness_queue_,
                       .switch_desktop = action::NewSwitchDesktopAction(desktops_, log_),
                       .shell = system_.shell.get(),
                       .toasts = &toasts_,
                       .keys = system_.keys.get()},
      triggers_(kinds.triggers(trigger::Services{log_, &displays_})),
      actions_(kinds.actions(action_services_)) {
  // Without it the layouts start a listener of their own, on a thread of its own.
  if (base::Status st = displays_.ListenHere(); !st.ok()) {
    log_->Debug("display listener on a thread of its own", {{"err", st.error()}});
  }
}

Program::~Program() = default;

RuntimeServices Program::runtime_services() {
  return {.triggers = &triggers_,
          .actions = &actions_,
          .capsule = &capsule_,
          .audio = &audio_,
          .brightness = &brightness_,
          .brightness_queue = &brightness_queue_,
          .toasts = &toasts_,
          .shell = system_.shell.get()};
}

}  // namespace vantrel::app
