/*
 * Decides whether the foreground window fills its monitor and keeps that answer for a short while.
 * FullscreenProbe calls ask_, by default ForegroundFullscreenNow, which gathers the window and the
 * monitor rectangles and passes them to ForegroundFullscreen. That rules windows out by class and
 * state, picks one monitor and leaves the area ratio to IsFullscreenRect. Only the probe holds
 * state.
 */
#include "platform/fullscreen.h"

#include <array>
#include <string_view>
#include <utility>

namespace vantrel::platform {
namespace {

// Windows of the desktop and the shell: never a fullscreen program, though they cover the screen.
constexpr std::array<std::string_view, 6> kShellClasses = {
    "#32769", "Progman", "WorkerW", "SysListView32", "SHELLDLL_DefView", "XamlExplorerHostIslandWindow"};

}  // namespace

bool IsFullscreenRect(const MonitorRect& w, const MonitorRect& m, double ratio) {
  if (ratio <= 0) {
    ratio = kFullscreenCoverage;
  }
  const std::int64_t covered = IntersectionArea(w, m);
  if (covered == 0) {
    return false;
  }
  // The edges are widened to 64 bits before subtracting, so the difference cannot overflow a
  // narrower type. A window covering 1920x1040 of a 1920x1080 monitor gives about 0.963 and passes
  // at 0.95.
  const double area = static_cast<double>(static_cast<std::int64_t>(m.right) - m.left) *
                      static_cast<double>(static_cast<std::int64_t>(m.bottom) - m.top);
  if (area <= 0) {
    return false;
  }
  return static_cast<double>(covered) / area >= ratio;
}

bool ForegroundFullscreen(const std::optional<ForegroundWindowInfo>& window,
                          const std::vector<MonitorRect>& monitors) {
  if (!window) {
    return false;
  }
  for (std::string_view shell : kShellClasses) {
    if (window->class_name == shell) {
      return false;
    }
  }
  if (window->zoomed || !window->rect || monitors.empty()) {
    return false;
  }
  std::size_t best = 0;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t a = IntersectionArea(*window->rect, monitors[i]);
    if (a > best_area) {
      best = i;
      best_area = a;
    }
  }
  return IsFullscreenRect(*window->rect, monitors[best], kFullscreenCoverage);
}

bool ForegroundFullscreenNow() {
  const std::optional<ForegroundWindowInfo> window = ForegroundWindow();
  if (!window) {
    return false;
  }
  auto monitors = MonitorRects();
  if (!monitors.ok()) {
    return false;
  }
  return ForegroundFullscreen(window, *monitors);
}

FullscreenProbe::FullscreenProbe(std::chrono::milliseconds max_age, std::function<bool()> ask, Clock now)
    : max_age_(max_age), ask_(std::move(ask)), now_(std::move(now)) {}

bool FullscreenProbe::IsFullscreen() {
  std::lock_guard<std::mutex> lock(mu_);
  const std::chrono::steady_clock::time_point now = now_();
  // The lock stays held during ask_, so callers arriving meanwhile wait and share the answer. With
  // a max_age of 300 ms, an answer asked for at 1000 ms serves up to 1299 and is renewed at 1300.
  if (!asked_ || now - *asked_ >= max_age_) {
    value_ = ask_();
    asked_ = now;
  }
  return value_;
}

}  // namespace vantrel::platform
