/*
 * Reads and changes an endpoint's level and mute state, and can instead send media-key presses.
 * Endpoint operations pass a lambda through WithVolumeCOM to the device and bring readings out
 * through captured variables. Setters take change_mu_ before the scope opens and finish in a
 * verified set, which writes, polls the state back and returns a separate error kind if the change
 * is not confirmed. The key methods use neither the lock nor the endpoint, so they confirm no
 * change.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "base/text.h"

namespace vantrel::platform {
namespace {

base::Result<float> ReadLevel(VolumeEndpoint& ep) {
  float level = 0;
  if (const HResult hr = ep.GetMasterVolumeLevelScalar(&level); hr != kSOk) {
    return ComError("get volume scalar", hr);
  }
  return level;
}

base::Result<bool> ReadMute(VolumeEndpoint& ep) {
  bool muted = false;
  if (const HResult hr = ep.GetMute(&muted); hr != kSOk) {
    return ComError("get mute", hr);
  }
  return muted;
}

// Takes 64 bits so that a sum can be clamped before it is narrowed to int.
int ClampPercent(std::int64_t p) { return static_cast<int>(std::clamp<std::int64_t>(p, 0, 100)); }

}  // namespace

int PercentFromLevel(float level) {
  // Rounding makes whole percents survive the trip through float: 0.29f is slightly below 0.29, so
  // truncation would give 28 instead of 29.
  return static_cast<int>(std::lround(static_cast<double>(level) * 100.0));
}

float LevelFromPercent(int percent) { return static_cast<float>(percent) / 100.0f; }

// An empty sleeper is replaced by RealSleep, so the verified sets can call sleep_ without testing
// it.
Audio::Audio(AudioDevice& device, KeySink& keys, Sleeper sleep)
    : device_(device), keys_(keys), sleep_(sleep ? std::move(sleep) : Sleeper(RealSleep)) {}

base::Status Audio::WithVolumeCOM(const std::function<base::Status(VolumeEndpoint&)>& fn) {
  return device_.WithEndpoint(fn);
}

base::Result<int> Audio::GetMasterVolumePercent() {
  int percent = 0;
  VT_TRY(WithVolumeCOM([&](VolumeEndpoint& ep) -> base::Status {
    VT_ASSIGN_OR_RETURN(const float level, ReadLevel(ep));
    percent = PercentFromLevel(level);
    return {};
  }));
  return percent;
}

base::Status Audio::SetMasterVolumePercent(int percent) {
  const float want = LevelFromPercent(ClampPercent(percent));
  std::lock_guard<std::mutex> lock(change_mu_);
  return WithVolumeCOM([&](VolumeEndpoint& ep) { return SetMasterVolumeScalarVerified(ep, want); });
}

base::Status Audio::VolumeAdjustPercent(std::int32_t delta, int* before) {
  // Reset before any early return, so a rejected delta or a failed open or read leaves no stale
  // value with the caller.
  if (before != nullptr) {
    *before = -1;
  }
  if (delta == 0) {
    return base::Error("volume adjust: delta must be non-zero");
  }
  // Held through the read, the write and the polling. The mutex is not recursive, so nothing run
  // inside the scope may call a method that locks it again; the verified sets take no lock for
  // that reason.
  std::lock_guard<std::mutex> lock(change_mu_);
  return WithVolumeCOM([&](VolumeEndpoint& ep) -> base::Status {
    VT_ASSIGN_OR_RETURN(const float level, ReadLevel(ep));
    const int current = PercentFromLevel(level);
    if (before != nullptr) {
      *before = current;
    }
    // Widened before adding, since a delta near the int32 limit would overflow. From 95, a delta
    // of 10 gives 105 and is clamped to 100.
    const int next = ClampPercent(static_cast<std::int64_t>(current) + delta);
    return SetMasterVolumeScalarVerified(ep, LevelFromPercent(next));
  });
}

base::Result<bool> Audio::GetMuteState() {
  bool muted = false;
  VT_TRY(WithVolumeCOM([&](VolumeEndpoint& ep) -> base::Status {
    VT_ASSIGN_OR_RETURN(muted, ReadMute(ep));
    return {};
  }));
  return muted;
}

base::Status Audio::SetMute(bool muted) {
  std::lock_guard<std::mutex> lock(change_mu_);
  return WithVolumeCOM([&](VolumeEndpoint& ep) { return SetMuteVerified(ep, muted); });
}

base::Status Audio::ToggleMuteCOM(std::optional<bool>* before) {
  if (before != nullptr) {
    before->reset();
  }
  std::lock_guard<std::mutex> lock(change_mu_);
  return WithVolumeCOM([&](VolumeEndpoint& ep) -> base::Status {
    VT_ASSIGN_OR_RETURN(const bool muted, ReadMute(ep));
    if (before != nullptr) {
      *before = muted;
    }
    return SetMuteVerified(ep, !muted);
  });
}

base::Status Audio::VolumeStep(int delta) {
  // Only the sign counts: a delta of 10 still sends one press, and 0 counts as up.
  const std::uint16_t vk = delta >= 0 ? kVkVolumeUp : kVkVolumeDown;
  return SendKeys(keys_, {{vk, false}, {vk, true}});
}

base::Status Audio::VolumeMute() { return SendKeys(keys_, {{kVkVolumeMute, false}, {kVkVolumeMute, true}}); }

base::Status Audio::SetMasterVolumeScalarVerified(VolumeEndpoint& ep, float want) {
  if (const HResult hr = ep.SetMasterVolumeLevelScalar(want); hr != kSOk) {
    return ComError("set volume scalar", hr);
  }
  // The first read follows the write at once; pauses come only before the second and third, so
  // polling sleeps 20 ms at most.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      sleep_(std::chrono::milliseconds(10));
    }
    const base::Result<float> read = ReadLevel(ep);
    if (!read.ok()) {
      return base::Error(read.error().message(), &kVolumeNotApplied);
    }
    const float got = *read;
    if (std::fabs(static_cast<double>(got) - static_cast<double>(want)) <= 0.01) {
      return {};
    }
  }
  // This read only fills in the message; if it fails, the text shows 0.00.
  float last = 0;
  if (ep.GetMasterVolumeLevelScalar(&last) != kSOk) {
    last = 0;
  }
  return base::Error(base::Format("volume set not applied: want %.2f got %.2f", {want, last}),
                     &kVolumeNotApplied);
}

base::Status Audio::SetMuteVerified(VolumeEndpoint& ep, bool want) {
  // The endpoint answers S_FALSE when the state already is the one asked for: that is no failure.
  if (const HResult hr = ep.SetMute(want); hr != kSOk && hr != kSFalse) {
    return ComError("set mute", hr);
  }
  // An S_FALSE answer is polled too, and the state must match exactly, with no tolerance as for
  // the level.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      sleep_(std::chrono::milliseconds(10));
    }
    const base::Result<bool> got = ReadMute(ep);
    if (!got.ok()) {
      return base::Error(got.error().message(), &kMuteNotApplied);
    }
    if (*got == want) {
      return {};
    }
  }
  bool last = false;
  if (ep.GetMute(&last) != kSOk) {
    last = false;
  }
  return base::Error(base::Format("mute set not applied: want %v got %v", {want, last}), &kMuteNotApplied);
}

}  // namespace vantrel::platform
