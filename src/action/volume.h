// The volume and mute actions: "volume_up" and "volume_down" (volumeStepAction) change the master
// volume by "steps" percent, "toggle_mute" (muteAction) flips the mute state, through the media keys or
// Core Audio (platform/audio.h). Odd steps cannot be reached in the system's 2-percent key steps and
// always use Core Audio; a Core Audio failure falls back to the keys. The Core Audio path shows the
// level capsule and, when asked and allowed, a toast. Instances hold no mutable state and may execute at
// once on any number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "action/action.h"
#include "base/log.h"
#include "platform/audio.h"

namespace vantrel::action {

// What the actions act on and report to; every member must be set. The program's composition root
// gives its own; tests put in fakes.
struct VolumeDeps {
  platform::Audio* audio = nullptr;
  std::function<void(int percent)> show_volume;                                    // the capsule's ShowVolume
  std::function<void(int percent, bool muted)> show_mute;                          // the capsule's ShowMute
  std::function<void(int percent, const std::string& kind, bool allowed)> notify;  // Toasts::NotifyVolume
  platform::Sleeper sleep;
  // Starts a guarded background task (base::Go).
  std::function<void(std::string tag, std::function<void()> body)> go;
  std::shared_ptr<base::Logger> log;
};

// Identities of Validate's refusals ("volume: steps must be >= 0", "volume: invalid method %q (want
// media|com|hotkey)", "toggle_mute: invalid method %q (...)"), for the settings window's own words.
inline constexpr base::ErrorKind kVolumeNegative{"volume steps negative"};
inline constexpr base::ErrorKind kVolumeMethodInvalid{"volume method invalid"};

// The largest "steps" a volume action uses; larger values are taken as 100.
inline constexpr std::int64_t kMaxVolumeSteps = 100;

// Derived values of the parameters.
// "com" only for exactly "com"; every other value (also "hotkey", "" and none) is "media".
std::string VolumeMethod(const std::string& method);
// Core Audio for "com" and for odd steps.
bool VolumeUseCOM(const std::string& method, std::int64_t steps);
// Media-key presses for a signed change d: |d| / 2 rounded half up, at least 1.
int MediaPressCount(std::int64_t d);
// "up" for dir > 0, else "down".
std::string VolumeStepWord(int dir);

std::shared_ptr<Action> NewVolumeStepAction(int dir, const VolumeDeps& deps);
std::shared_ptr<Action> NewMuteAction(const VolumeDeps& deps);

// The kinds' descriptors ("音量增大", "音量减小": "steps", "method", "toast"; "静音切换": "method",
// "toast"), over the program's own VolumeDeps.
Kind VolumeUpKind(const VolumeDeps& deps);
Kind VolumeDownKind(const VolumeDeps& deps);
Kind MuteKind(const VolumeDeps& deps);

}  // namespace vantrel::action
