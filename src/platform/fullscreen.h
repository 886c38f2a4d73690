// FullscreenWatcher: whether a fullscreen program is in front, for the rule engine's fullscreen probe.
// A polling task asks the system about the foreground window at a fixed interval and keeps the answer in
// an atomic flag; IsFullscreen only reads that flag, so the event path never calls the system.
// Owned by the runtime, which starts it before the first configuration is applied and stops it at
// shut-down. Start and Stop from any thread (serialised); IsFullscreen from any thread at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/sync.h"
#include "base/task.h"
#include "platform/screen.h"

namespace vantrel::platform {

inline constexpr std::chrono::milliseconds kFullscreenPollInterval{300};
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

class FullscreenWatcher {
 public:
  // A stopped watcher answering false. An interval <= 0 means kFullscreenPollInterval.
  explicit FullscreenWatcher(std::chrono::milliseconds interval = kFullscreenPollInterval);
  // Stops the polling task.
  ~FullscreenWatcher();
  FullscreenWatcher(const FullscreenWatcher&) = delete;
  FullscreenWatcher& operator=(const FullscreenWatcher&) = delete;

  // Starts polling; the first poll comes one interval later. Does nothing when started.
  void Start();
  // Ends polling and waits for the task; the last answer stays. Does nothing when stopped.
  void Stop();
  // The latest answer: one atomic read.
  bool IsFullscreen() const { return value_.load(std::memory_order_relaxed); }
  // One poll now, on the calling thread (the task does this at every tick).
  void Poll() { value_.store(ForegroundFullscreenNow(), std::memory_order_relaxed); }

 private:
  std::atomic<bool> value_{false};
  const std::chrono::milliseconds interval_;
  std::mutex mu_;  // serialises Start and Stop
  bool started_ = false;
  std::shared_ptr<base::OneShot> stop_;
  base::GuardedThread task_;
};

}  // namespace vantrel::platform
