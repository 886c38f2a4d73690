// Screen brightness: hardware brightness through DDC/CI (the brightness feature of every physical
// monitor that answers it) with a software fallback that scales the desktop's gamma ramp. Everything
// here decides; the system calls sit behind BrightnessSystem (windows/brightness_win.cpp on Windows;
// posix/brightness_posix.cpp elsewhere, a desktop without DDC/CI whose gamma ramp lives in memory; fakes
// in the tests).
//
// DDC/CI is slow (tens of milliseconds to seconds per command on real monitors), so Adjust and Set must
// never run on the GUI thread or a hook thread: the brightness worker and the capsule's drag task call
// them. A BrightnessController may be called from any number of threads; one lock serialises every
// change from start to end, so a slow monitor delays only the caller that waits for it. The system under
// it is owned by whoever made it (the program's composition root, a test) and outlives the controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"

namespace vantrel::platform {

// The kind of a change that neither a DDC/CI monitor nor the gamma ramp could take.
inline constexpr base::ErrorKind kBrightnessUnavailable{"brightness unavailable"};

// What a change did.
struct BrightnessResult {
  // DDC/CI: the integer average of the levels read back from the monitors changed (0 when none);
  // software: the gamma level now in effect (5..100, or lower when a dimmer ramp was found and a step
  // down left it as it was).
  int percent = 0;
  // DDC/CI: physical monitors changed; software: 1 when the ramp was written, 0 when the level was
  // already in effect.
  int applied = 0;
  bool gamma = false;  // the software path produced the result
  std::optional<base::Error> error;
};

// One physical monitor's brightness feature as the monitor reports it.
struct MonitorLevels {
  std::uint32_t minimum = 0;
  std::uint32_t current = 0;
  std::uint32_t maximum = 0;
};

// One physical monitor. Both calls may take seconds; false when the monitor refuses.
class DdcMonitor {
 public:
  virtual ~DdcMonitor() = default;
  virtual bool GetBrightness(MonitorLevels* out) = 0;
  virtual bool SetBrightness(std::uint32_t value) = 0;
};

// The physical monitors of one display, open while this object lives; destroying it closes them all.
class PhysicalMonitors {
 public:
  virtual ~PhysicalMonitors() = default;
  virtual std::size_t Count() const = 0;
  virtual DdcMonitor& At(std::size_t i) = 0;
};

// The gamma ramp of the desktop: 256 red, then 256 green, then 256 blue entries.
struct GammaRamp {
  static constexpr std::size_t kEntries = std::size_t{3} * 256;
  std::array<std::uint16_t, kEntries> values{};
  bool operator==(const GammaRamp&) const = default;
};

// The system under the controller. Called only with the controller's lock held, so implementations
// need no lock of their own.
class BrightnessSystem {
 public:
  using DisplayId = std::uintptr_t;

  // What opening a display's physical monitors gave: the monitors, or the error of counting them (a
  // count of 0 is an error too), or neither when counting worked but fetching the monitors did not.
  struct Opened {
    std::unique_ptr<PhysicalMonitors> monitors;
    std::optional<base::Error> count_error;
  };

  virtual ~BrightnessSystem() = default;
  // The displays in the system's enumeration order; the error is the system's own.
  virtual base::Result<std::vector<DisplayId>> Displays() = 0;
  virtual Opened OpenMonitors(DisplayId display) = 0;
  // The display that holds the point (x, y), in physical screen pixels; none when no display does (or
  // the system cannot tell).
  virtual std::optional<DisplayId> DisplayAt(std::int32_t x, std::int32_t y) {
    (void)x;
    (void)y;
    return std::nullopt;
  }
  // The desktop's ramp. Errors: "get desktop dc failed", "get device gamma ramp: %w".
  virtual base::Result<GammaRamp> ReadGammaRamp() = 0;
  // Errors: "get desktop dc failed", "set device gamma ramp: %w".
  virtual base::Status WriteGammaRamp(const GammaRamp& ramp) = 0;
};

// A new system of this build: dxva2 and the screen DC on Windows, a SimulatedBrightness
// (platform/simulated_brightness.h) natively.
std::unique_ptr<BrightnessSystem> NewSystemBrightness();

// The arithmetic, pure and exposed for the tests.
//
// A monitor's level in percent of its own range, capped at 100 (a level below the minimum reads as 0);
// nullopt when the range is empty (minimum >= maximum).
std::optional<int> LevelPercent(const MonitorLevels& levels);
// The hardware value for a relative change of `delta` percentage points: the step is truncated toward
// zero but moves at least one unit when delta is not 0; clamped to the range.
std::uint32_t RelativeTarget(const MonitorLevels& levels, int delta);
// The hardware value for `percent` (0..100) of the range, clamped to it.
std::uint32_t AbsoluteTarget(const MonitorLevels& levels, int percent);
// The lowest gamma level: the screen is never dimmed below 5 percent of its base.
inline constexpr int kMinGammaLevel = 5;
// `base` scaled to `level` percent (clamped to 0..100); entries are truncated.
GammaRamp ScaleGammaRamp(const GammaRamp& base, int level);
// When `ramp` is the identity ramp scaled uniformly below 100 percent (a screen left dimmed by an earlier
// run of this program), the identity ramp it was scaled from and the level (1..99) it was scaled to.
struct DimmedIdentity {
  GammaRamp identity;
  int level = 100;
};
std::optional<DimmedIdentity> RecogniseDimmedIdentity(const GammaRamp& ramp);

// Brightness changes over one system. Owns the gamma state: the ramp taken as 100 percent, captured at
// the first use of the software path and kept for the life of the controller (so repeated dimming
// never compounds), and the level in effect. Software dimming is only a stand-in for monitors that do
// not answer: a DDC/CI change that goes through writes the base ramp back, and so does RestoreGamma,
// which the program calls when it quits.
class BrightnessController {
 public:
  explicit BrightnessController(BrightnessSystem& system) : system_(system) {}
  BrightnessController(const BrightnessController&) = delete;
  BrightnessController& operator=(const BrightnessController&) = delete;

  // Changes every DDC/CI monitor by `delta` percentage points; when no monitor was changed, the gamma
  // level instead. A step never moves the gamma level against its sign: a screen found dimmer than the
  // 5 percent floor stays as it is on a step down. When monitors were changed and the gamma level is
  // below 100, the base ramp is written back (a failure of that write is not the change's: it is tried
  // again at the next change). Errors, when both ways failed:
  //   "brightness: no DDC/CI monitor: %w; gamma fallback: %v"   (the DDC/CI pass had an error)
  //   "brightness: no DDC/CI-capable monitor; gamma fallback: %w"
  // both of the kind kBrightnessUnavailable, and the numbers are those of the DDC/CI pass. The software
  // path's own errors: "gamma ramp unavailable" and those of BrightnessSystem's gamma calls.
  BrightnessResult Adjust(int delta);
  // The same for an absolute level; percent is clamped to 0..100 first.
  BrightnessResult Set(int percent);
  // Changes only the DDC/CI monitors of the display under the point (x, y), physical pixels; never the
  // gamma ramp, which belongs to the whole desktop (dimming it would dim every monitor). Errors, of the
  // kind kBrightnessUnavailable: "brightness: no display under (%d,%d)", and
  //   "brightness: no DDC/CI monitor under the pointer: %w"   (the display's monitors could not be counted)
  //   "brightness: no DDC/CI-capable monitor under the pointer"
  BrightnessResult AdjustAt(int delta, std::int32_t x, std::int32_t y);
  // Writes the base ramp back when the gamma level is below 100; nothing when the software path never
  // captured a ramp or the level is 100 already. Errors: those of BrightnessSystem::WriteGammaRamp.
  base::Status RestoreGamma();

 private:
  BrightnessResult Change(int value, bool absolute);
  // One pass over every physical monitor. Its error, "enumerate monitors: %w" or the first display
  // whose monitors could not be counted, may come with monitors changed.
  // With `only`, that display alone.
  BrightnessResult ApplyDdc(int value, bool absolute,
                            std::optional<BrightnessSystem::DisplayId> only = std::nullopt);
  BrightnessResult ApplyGamma(int value, bool absolute);
  std::optional<base::Error> EnsureGammaBaseLocked();
  BrightnessResult SetGammaLevelLocked(int level);
  base::Status RestoreGammaLocked();

  BrightnessSystem& system_;
  // The brightness lock: held for the whole of every change, slow monitor calls included. Taken before
  // gamma_mu_, never after it.
  std::mutex mu_;
  std::mutex gamma_mu_;  // guards the two fields below
  // The ramp taken as 100 percent; absent until a capture succeeded (a failed capture is tried again at
  // the next use).
  std::optional<GammaRamp> gamma_base_;
  int gamma_level_ = 100;  // the level last written successfully (or recognised at capture)
};

}  // namespace vantrel::platform
