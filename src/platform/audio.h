// The master volume and mute state of the default audio output, by two means: Core Audio (exact
// reads, and writes confirmed by reading them back) and the keyboard's media keys (the system steps the
// level itself and shows its own indicator). Every decision lives here, over two small seams: the
// endpoint-volume object of one COM scope (AudioDevice, VolumeEndpoint; windows/audio_win.cpp opens the
// real one) and the key sink (platform/keys.h). Nothing is cached between calls: every operation opens
// its own COM scope on its own pinned thread. Audio objects are safe from any thread; changes that read
// the level or the mute state before writing it are serialised by the object's lock, so two adjustments
// from different tasks never both write from the same reading. The program makes one Audio over its one
// device (app/program.h), so every change of the program goes through that lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "platform/com.h"
#include "platform/keys.h"
#include "platform/sleeper.h"

namespace vantrel::platform {

// A verified set whose write the endpoint accepted but whose read-back kept differing or failed: the
// change may still have been made, so it must not simply be made again by other means.
inline constexpr base::ErrorKind kVolumeNotApplied{"volume set not applied"};
inline constexpr base::ErrorKind kMuteNotApplied{"mute set not applied"};

// The endpoint-volume object of one COM scope, with the system's raw result codes. Used only on the
// scope's thread, only while the scope is open.
class VolumeEndpoint {
 public:
  virtual ~VolumeEndpoint() = default;
  virtual HResult GetMasterVolumeLevelScalar(float* level) = 0;
  virtual HResult SetMasterVolumeLevelScalar(float level) = 0;
  virtual HResult GetMute(bool* muted) = 0;
  virtual HResult SetMute(bool muted) = 0;
};

// Opens COM scopes on the default render endpoint.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Runs `fn` in one pinned COM task with the default render endpoint's volume object and returns its
  // result; every object is released on every way out. Opening failures come back without calling fn:
  // "create device enumerator: hr=0x%08x", "get default audio endpoint: hr=0x%08x" (also: no output
  // device), "activate endpoint volume: hr=0x%08x".
  virtual base::Status WithEndpoint(const std::function<base::Status(VolumeEndpoint&)>& fn) = 0;
};

// A new device of this build: Core Audio on Windows, a simulated endpoint (FakeAudioDevice: level 50, not
// muted) natively.
std::unique_ptr<AudioDevice> NewSystemAudioDevice();

// The system's fraction as a percent: fraction x 100 in double precision, halves away from zero.
int PercentFromLevel(float level);
// Percent p as the fraction p / 100 in single precision.
float LevelFromPercent(int percent);

// The device and the keys must outlive the Audio object.
class Audio {
 public:
  Audio(AudioDevice& device, KeySink& keys, Sleeper sleep = RealSleep);
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // One COM scope around `fn` (no lock taken).
  base::Status WithVolumeCOM(const std::function<base::Status(VolumeEndpoint&)>& fn);

  // Reads the level. Error: "get volume scalar: hr=0x%08x", or the opening failure.
  base::Result<int> GetMasterVolumePercent();
  // Clamps percent to 0..100 and sets it, verified.
  base::Status SetMasterVolumePercent(int percent);
  // In one COM scope: read, add delta clamped to 0..100, verified set. Delta 0 fails at once with
  // "volume adjust: delta must be non-zero". `before`, when given, receives the level read before the
  // write (-1 when it was not read), so that a caller can tell later whether a write that was not
  // confirmed took effect after all.
  base::Status VolumeAdjustPercent(std::int32_t delta, int* before = nullptr);

  // Reads the mute state. Error: "get mute: hr=0x%08x", or the opening failure.
  base::Result<bool> GetMuteState();
  base::Status SetMute(bool muted);
  // In one COM scope: read the mute state and set its opposite, verified. `before` receives the state
  // read (nullopt when it was not read).
  base::Status ToggleMuteCOM(std::optional<bool>* before = nullptr);

  // One media-key press (down and up in one injection): volume up for delta >= 0, else volume down.
  base::Status VolumeStep(int delta);
  // One press of the mute media key.
  base::Status VolumeMute();

  // The verified sets, on an open endpoint. Level: write, then up to three reads 10 ms apart until one
  // is within 0.01 of the fraction; else "volume set not applied: want %.2f got %.2f" (kVolumeNotApplied)
  // with the value of one more read. Mute: the same with "mute set not applied: want %v got %v"
  // (kMuteNotApplied). Write failures: "set volume scalar: hr=0x%08x", "set mute: hr=0x%08x" (S_FALSE,
  // the endpoint's answer when the state is already the one asked for, is success). A read-back that
  // fails after an accepted write keeps its own text but has the not-applied kind.
  base::Status SetMasterVolumeScalarVerified(VolumeEndpoint& ep, float want);
  base::Status SetMuteVerified(VolumeEndpoint& ep, bool want);

 private:
  AudioDevice& device_;
  KeySink& keys_;
  Sleeper sleep_;
  // Serialises every change that reads the level or the mute state and then writes it (and the plain
  // writes, so that they are ordered against those). Reads do not take it.
  std::mutex change_mu_;
};

}  // namespace vantrel::platform
