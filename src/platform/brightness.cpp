#include "platform/brightness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/text.h"

namespace vantrel::platform {
namespace {

std::uint32_t ClampToRange(std::int64_t v, const MonitorLevels& levels) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, levels.minimum, static_cast<std::int64_t>(levels.maximum)));
}

}  // namespace

std::optional<int> LevelPercent(const MonitorLevels& levels) {
  if (levels.minimum >= levels.maximum) {
    return std::nullopt;
  }
  if (levels.current <= levels.minimum) {
    return 0;
  }
  // 64-bit: a range of millions of units times 100 must not wrap.
  const std::uint64_t p =
      std::uint64_t{levels.current - levels.minimum} * 100 / (std::uint64_t{levels.maximum} - levels.minimum);
  return static_cast<int>(std::min<std::uint64_t>(p, 100));
}

std::uint32_t RelativeTarget(const MonitorLevels& levels, int delta) {
  const std::int64_t range = std::int64_t{levels.maximum} - levels.minimum;
  std::int64_t step = range * delta / 100;  // truncated toward zero
  // The smallest request always moves at least one hardware unit, so a monitor with a coarse range
  // still answers a one-notch wheel turn.
  if (step == 0 && delta != 0) {
    step = delta > 0 ? 1 : -1;
  }
  return ClampToRange(std::int64_t{levels.current} + step, levels);
}

std::uint32_t AbsoluteTarget(const MonitorLevels& levels, int percent) {
  const std::int64_t range = std::int64_t{levels.maximum} - levels.minimum;
  return ClampToRange(std::int64_t{percent} * range / 100 + levels.minimum, levels);
}

GammaRamp ScaleGammaRamp(const GammaRamp& base, int level) {
  const double factor = std::clamp(level, 0, 100) / 100.0;
  GammaRamp out;
  for (std::size_t i = 0; i < GammaRamp::kEntries; ++i) {
    const double v = base.values[i] * factor;
    out.values[i] = v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<std::uint16_t>(v);
  }
  return out;
}

std::optional<DimmedIdentity> RecogniseDimmedIdentity(const GammaRamp& ramp) {
  const auto& v = ramp.values;
  for (std::size_t i = 0; i < 256; ++i) {
    if (v[i] != v[256 + i] || v[i] != v[512 + i]) {
      return std::nullopt;  // the channels differ: a colour profile, not a dimmed screen
    }
  }
  // Drivers report the identity as i*256 or as i*257; both are lines through zero, so a dimmed ramp is
  // a line through zero too. Of the two slopes take the one that makes the level a whole percent, which
  // is what this program writes.
  int slope = 0;
  double exact = 0;
  for (int s : {256, 257}) {
    const double e = v[255] * 100.0 / (255.0 * s);
    if (slope == 0 || std::abs(e - std::round(e)) < std::abs(exact - std::round(exact))) {
      slope = s;
      exact = e;
    }
  }
  const int level = static_cast<int>(std::lround(exact));
  if (level < 1 || level >= 100) {
    return std::nullopt;
  }
  DimmedIdentity out;
  out.level = level;
  for (std::size_t i = 0; i < 256; ++i) {
    // Truncation of each entry puts it up to one unit below the line; allow a little more for drivers
    // that round.
    if (std::abs(v[i] - slope * static_cast<double>(i) * exact / 100.0) > 2.0) {
      return std::nullopt;
    }
    const auto id = static_cast<std::uint16_t>(slope * i > 65535 ? 65535 : slope * i);
    out.identity.values[i] = out.identity.values[256 + i] = out.identity.values[512 + i] = id;
  }
  return out;
}

BrightnessResult BrightnessController::Adjust(int delta) { return Change(delta, false); }

BrightnessResult BrightnessController::Set(int percent) { return Change(std::clamp(percent, 0, 100), true); }

BrightnessResult BrightnessController::AdjustAt(int delta, std::int32_t x, std::int32_t y) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::optional<BrightnessSystem::DisplayId> display = system_.DisplayAt(x, y);
  BrightnessResult r;
  if (!display) {
    r.error =
        base::Error(base::Format("brightness: no display under (%d,%d)", {x, y}), &kBrightnessUnavailable);
    return r;
  }
  r = ApplyDdc(delta, false, display);
  if (r.applied > 0) {
    r.error.reset();
    return r;
  }
  if (r.error) {
    r.error = base::Error::WithCause("brightness: no DDC/CI monitor under the pointer: " + r.error->message(),
                                     *r.error, &kBrightnessUnavailable);
  } else {
    r.error = base::Error("brightness: no DDC/CI-capable monitor under the pointer", &kBrightnessUnavailable);
  }
  return r;
}

BrightnessResult BrightnessController::Change(int value, bool absolute) {
  std::lock_guard<std::mutex> lock(mu_);
  BrightnessResult ddc = ApplyDdc(value, absolute);
  // Monitors that were changed stay changed even when another display failed: dimming the gamma ramp
  // on top would change them twice.
  if (ddc.applied > 0) {
    // The monitors answer again: a ramp dimmed while they did not would keep the screen darker than the
    // level they now report.
    {
      std::lock_guard<std::mutex> gamma_lock(gamma_mu_);
      (void)RestoreGammaLocked();
    }
    BrightnessResult changed;
    changed.percent = ddc.percent;
    changed.applied = ddc.applied;
    return changed;
  }
  BrightnessResult gamma = ApplyGamma(value, absolute);
  if (!gamma.error) {
    return gamma;
  }
  BrightnessResult failed;
  failed.percent = ddc.percent;
  failed.applied = ddc.applied;
  if (const std::optional<base::Error>& pass = ddc.error) {
    failed.error = base::Error::WithCause(
        "brightness: no DDC/CI monitor: " + pass->message() + "; gamma fallback: " + gamma.error->message(),
        *pass, &kBrightnessUnavailable);
  } else {
    failed.error = base::Error::WrapAs(kBrightnessUnavailable,
                                       "brightness: no DDC/CI-capable monitor; gamma fallback", *gamma.error);
  }
  return failed;
}

BrightnessResult BrightnessController::ApplyDdc(int value, bool absolute,
                                                std::optional<BrightnessSystem::DisplayId> only) {
  BrightnessResult r;
  auto displays =
      only ? base::Result<std::vector<BrightnessSystem::DisplayId>>(std::vector{*only}) : system_.Displays();
  if (!displays.ok()) {
    r.error = base::Error::Wrap("enumerate monitors", displays.error());
    return r;
  }
  std::int64_t read_sum = 0;  // levels read back after the change
  int read_count = 0;
  std::int64_t set_sum = 0;  // levels asked for, for monitors whose read-back failed
  for (BrightnessSystem::DisplayId display : *displays) {
    BrightnessSystem::Opened opened = system_.OpenMonitors(display);
    if (opened.count_error) {
      if (!r.error) {
        r.error = std::move(opened.count_error);
      }
      continue;
    }
    if (!opened.monitors) {
      continue;
    }
    PhysicalMonitors& monitors = *opened.monitors;
    for (std::size_t i = 0; i < monitors.Count(); ++i) {
      DdcMonitor& monitor = monitors.At(i);
      MonitorLevels before;
      if (!monitor.GetBrightness(&before)) {
        continue;
      }
      const std::optional<int> now = LevelPercent(before);
      if (!now) {
        continue;
      }
      if (!absolute && value == 0) {
        read_sum += *now;
        ++read_count;
        ++r.applied;
        continue;
      }
      // The levels just read serve the set as well: every DDC/CI command is slow.
      const std::uint32_t target = absolute ? AbsoluteTarget(before, value) : RelativeTarget(before, value);
      if (!monitor.SetBrightness(target)) {
        continue;  // a monitor that refuses the change is passed over
      }
      ++r.applied;
      MonitorLevels after;
      if (monitor.GetBrightness(&after)) {
        if (const std::optional<int> p = LevelPercent(after)) {
          read_sum += *p;
          ++read_count;
          continue;
        }
      }
      // Leave it out of the average: counting it as 0 would show a level far below the real one.
      MonitorLevels asked = before;
      asked.current = target;
      set_sum += LevelPercent(asked).value_or(0);
    }
  }
  if (read_count > 0) {
    r.percent = static_cast<int>(read_sum / read_count);
  } else if (r.applied > 0) {
    r.percent = static_cast<int>(set_sum / r.applied);  // nothing read back: what the monitors were told
  }
  return r;
}

BrightnessResult BrightnessController::ApplyGamma(int value, bool absolute) {
  std::lock_guard<std::mutex> lock(gamma_mu_);
  BrightnessResult r;
  if (std::optional<base::Error> err = EnsureGammaBaseLocked()) {
    r.error = std::move(err);
    return r;
  }
  if (!gamma_base_) {
    r.error = base::Error("gamma ramp unavailable");
    return r;
  }
  if (absolute) {
    return SetGammaLevelLocked(std::clamp(value, kMinGammaLevel, 100));
  }
  int level =
      static_cast<int>(std::clamp<std::int64_t>(std::int64_t{gamma_level_} + value, kMinGammaLevel, 100));
  // The floor and the ceiling must not turn a step around: a ramp found below the floor (another
  // program's, or an earlier run's) is left as it is by a step down instead of being raised to it.
  if (value < 0) {
    level = std::min(level, gamma_level_);
  } else if (value > 0) {
    level = std::max(level, gamma_level_);
  }
  return SetGammaLevelLocked(level);
}

base::Status BrightnessController::RestoreGamma() {
  std::lock_guard<std::mutex> lock(mu_);
  std::lock_guard<std::mutex> gamma_lock(gamma_mu_);
  return RestoreGammaLocked();
}

base::Status BrightnessController::RestoreGammaLocked() {
  if (!gamma_base_ || gamma_level_ == 100) {
    return {};
  }
  VT_TRY(system_.WriteGammaRamp(*gamma_base_));
  gamma_level_ = 100;
  return {};
}

std::optional<base::Error> BrightnessController::EnsureGammaBaseLocked() {
  if (gamma_base_) {
    return std::nullopt;
  }
  base::Result<GammaRamp> ramp = system_.ReadGammaRamp();
  if (!ramp.ok()) {
    return ramp.error();
  }
  // A screen still dimmed by an earlier run (the ramp is never restored at exit, and the supervisor
  // restarts the program after a crash) would otherwise become the new 100 percent and could never be
  // brightened again. Take its identity ramp as the base and its level as the current one.
  if (std::optional<DimmedIdentity> dimmed = RecogniseDimmedIdentity(*ramp)) {
    gamma_base_ = dimmed->identity;
    gamma_level_ = dimmed->level;
  } else {
    gamma_base_ = *ramp;
    gamma_level_ = 100;
  }
  return std::nullopt;
}

BrightnessResult BrightnessController::SetGammaLevelLocked(int level) {
  // `level` is ApplyGamma's decision: within the floor and 100, or the level in effect.
  BrightnessResult r;
  r.gamma = true;
  r.percent = level;
  if (level == gamma_level_) {
    return r;
  }
  const base::Status written = system_.WriteGammaRamp(ScaleGammaRamp(*gamma_base_, level));
  if (!written.ok()) {
    r.error = written.error();
    return r;
  }
  // Only a ramp that reached the screen changes the level, so a refused write is tried again.
  gamma_level_ = level;
  r.applied = 1;
  return r;
}

}  // namespace vantrel::platform
