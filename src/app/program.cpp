#include "app/program.h"

#include <utility>

#include "action/desktop_switch.h"
#include "action/toast.h"
#include "base/task.h"
#include "platform/keys.h"

namespace vantrel::app {
namespace {

action::VolumeDeps VolumeServices(platform::Audio& audio, osd::Capsule& capsule,
                                  const std::shared_ptr<base::Logger>& log) {
  return {
      &audio,
      [&capsule](int p) {
        capsule.Show({osd::Kind::kVolume, p, false, false});
      },
      [&capsule](int p, bool muted) {
        capsule.Show({osd::Kind::kMute, p, muted, false});
      },
      [log](int p, const std::string& kind, bool allowed) {
        action::NotifyVolumeAllowed(p, kind, allowed, log);
      },
      platform::RealSleep,
      [](std::string tag, std::function<void()> body) { base::Go(std::move(tag), std::move(body)); },
      log,
  };
}

action::BrightnessQueueDeps BrightnessQueueServices(platform::BrightnessController& brightness,
                                                    osd::Capsule& capsule,
                                                    const std::shared_ptr<base::Logger>& log) {
  return {
      [&brightness](int delta) { return brightness.Adjust(delta); },
      [&capsule](int percent, bool software) {
        capsule.Show({osd::Kind::kBrightness, percent, false, software});
      },
      [log](const std::string& title, const std::string& text, bool allowed) {
        action::ScheduleToast(title, text, allowed, log);
      },
      &std::chrono::steady_clock::now,
      log,
  };
}

}  // namespace

Program::Program(std::shared_ptr<base::Logger> log, gui::Application& app, const ProgramKinds& kinds)
    : log_(std::move(log)),
      app_(app),
      audio_(platform::SystemAudioDevice(), platform::SystemKeys()),
      brightness_(platform::SystemBrightness()),
      desktops_(platform::SystemDesktopShell(), platform::SystemKeys(), platform::SystemForegroundProbe()),
      capsule_(osd::SystemCapsuleDeps(app_)),
      brightness_queue_(BrightnessQueueServices(brightness_, capsule_, log_)),
      action_services_{log_, VolumeServices(audio_, capsule_, log_), &brightness_queue_,
                       action::NewSwitchDesktopAction(desktops_, log_)},
      triggers_(kinds.triggers(trigger::Services{log_, &displays_})),
      actions_(kinds.actions(action_services_)) {}

Program::~Program() = default;

RuntimeServices Program::runtime_services() {
  return {&triggers_, &actions_, &capsule_, &audio_, &brightness_, &brightness_queue_};
}

}  // namespace vantrel::app
