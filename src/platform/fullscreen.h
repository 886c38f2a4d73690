// Whether a fullscreen program is in front, for the rule engine's fullscreen probe: the test over the
// foreground window and the monitors, and FullscreenProbe, which asks the system when a rule is about to
// run and keeps the answer for a moment. Nothing runs between events.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace vantrel::platform {

// How long one answer of the system is used: a burst of events (wheel notches) asks once.
inline constexpr std::chrono::milliseconds kFullscreenMaxAge{300};
inline constexpr double kFullscreenCoverage = 0.95;

// What the foreground test needs to know about the foreground window.
struct ForegroundWindowInfo {
  std::string class_name;           // empty when it could not be read
  bool zoomed = false;              // maximised
  std::optional<MonitorRect> rect;  // absent when the window rectangle could not be read
};

// The foreground window, or nothing when there is none (system adapter).
std::optional<ForegroundWindowInfo> ForegroundWindow();

// Whether `w` covers at least `ratio` of `m` (a ratio <= 0 means 0.95). False when they do not meet or
// the monitor is empty.
bool IsFullscreenRect(const MonitorRect& w, const MonitorRect& m, double ratio);

// The foreground test over given facts: no window, a desktop or shell class ("#32769", "Progman",
// "WorkerW", "SysListView32", "SHELLDLL_DefView", "XamlExplorerHostIslandWindow"), a maximised window,
// an unreadable rectangle or no monitors give false; otherwise the window is judged against the monitor
// it overlaps most (the first on ties, the first when it overlaps none) with IsFullscreenRect at 0.95.
bool ForegroundFullscreen(const std::optional<ForegroundWindowInfo>& window,
                          const std::vector<MonitorRect>& monitors);

// The same over the system's foreground window and monitors.
bool ForegroundFullscreenNow();

// ForegroundFullscreenNow with its answer kept for `max_age`. Made and owned by the runtime; IsFullscreen
// from any thread (the trigger threads, through the engine), serialised by its own lock.
class FullscreenProbe {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit FullscreenProbe(std::chrono::milliseconds max_age = kFullscreenMaxAge,
                           std::function<bool()> ask = ForegroundFullscreenNow,
                           Clock now = std::chrono::steady_clock::now);
  FullscreenProbe(const FullscreenProbe&) = delete;
  FullscreenProbe& operator=(const FullscreenProbe&) = delete;

  // The system's answer, asked now unless the last one is younger than max_age.
  bool IsFullscreen();

 private:
  const std::chrono::milliseconds max_age_;
  const std::function<bool()> ask_;
  const Clock now_;
  std::mutex mu_;  // guards what follows
  std::optional<std::chrono::steady_clock::time_point> asked_;
  bool value_ = false;
};

}  // namespace vantrel::platform
