/*
 * Keeps the process-wide window hooks, turns a view function into pixels and stores window
 * rectangles as text. A render hands queued input to the widget layer, repeats the view until its
 * values settle, then paints once. A loaded rectangle is only checked for plausible numbers;
 * fitting it to the minimum size and current screens is a separate step.
 */
#include "gui/window.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "base/fs.h"

namespace vantrel::gui {

namespace {
WindowLifecycle& Lifecycle() {
  static WindowLifecycle hooks;
  return hooks;
}
}  // namespace

void SetWindowLifecycle(WindowLifecycle hooks) { Lifecycle() = std::move(hooks); }
const WindowLifecycle& GetWindowLifecycle() { return Lifecycle(); }

bool FrameRenderer::Render(Bitmap& target, int w, int h, float scale, const Theme& theme, const ViewFn& view,
                           bool transparent, float corner_radius, bool force) {
  if (!dirty_ && !force && target.width() == w && target.height() == h) {
    return false;
  }
  // Cleared before the view runs, so an Invalidate made by the view survives and leads to another
  // frame.
  dirty_ = false;
  const Size logical{static_cast<float>(w) / scale, static_cast<float>(h) / scale};
  // A frame that changes bound values is followed by another, so the picture shows the new values.
  for (int pass = 0; pass < 4; ++pass) {
    // Only the first pass gets the input; otherwise one click would act again in every repeat.
    ui_.BeginFrame(logical, scale, theme, pass == 0 ? std::move(events_) : std::vector<InputEvent>{});
    if (view) {
      view(ui_);
    }
    ui_.EndFrame();
    if (!ui_.WantsAnotherFrame()) {
      break;
    }
  }
  events_.clear();
  if (target.width() != w || target.height() != h) {
    target.Resize(w, h);
  }
  Painter p(target, scale);
  if (corner_radius > 0 || transparent) {
    // Wipes the whole bitmap before the rounded clip is set, so the cut-off corners hold no pixels
    // from the previous frame.
    target.Clear(0);
  }
  if (corner_radius > 0) {
    p.PushClip({0, 0, logical.w, logical.h}, corner_radius);
  }
  if (!transparent) {
    p.Clear(theme.background);
  }
  ui_.Paint(p);
  return true;
}

std::optional<Rect> LoadGeometry(const std::string& dir, const std::string& key) {
  if (dir.empty() || key.empty()) {
    return std::nullopt;
  }
  auto data = base::ReadFile(base::JoinPath(dir, "window-" + key + ".txt"), 256);
  if (!data.ok()) {
    return std::nullopt;
  }
  std::istringstream in(*data);
  Rect r;
  if (!(in >> r.x >> r.y >> r.w >> r.h) || !std::isfinite(r.x) || !std::isfinite(r.y) || r.w <= 0 ||
      r.h <= 0 || r.w > 100000 || r.h > 100000) {
    return std::nullopt;
  }
  return r;
}

base::Status SaveGeometry(const std::string& dir, const std::string& key, const Rect& r) {
  if (dir.empty() || key.empty()) {
    return {};
  }
  VT_TRY(base::MkdirAll(dir));
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.0f %.0f %.0f %.0f\n", r.x, r.y, r.w, r.h);
  return base::WriteFile(base::JoinPath(dir, "window-" + key + ".txt"), buf);
}

std::optional<Rect> FitGeometry(std::optional<Rect> saved, Size min_size, const std::vector<Rect>& screens) {
  if (!saved) {
    return std::nullopt;
  }
  Rect r = *saved;
  r.w = std::max(r.w, min_size.w);
  r.h = std::max(r.h, min_size.h);
  // Keep it only when a usable part (a 48 × 48 corner of the title area) lies on some screen.
  for (const Rect& s : screens) {
    // With a screen starting at 0, a wide window at x = -24 keeps 24 units of grip and passes; at
    // x = -25 it fails, and its size is dropped along with its position.
    Rect grip = Rect{r.x, r.y, std::min(r.w, 48.f), std::min(r.h, 48.f)}.Intersect(s);
    if (grip.w >= 24 && grip.h >= 24) {
      return r;
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::gui
