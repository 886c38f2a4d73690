/*
 * Keeps a window's bounds, visibility and scale in plain fields and draws into a bitmap when
 * asked. Input methods only queue events in the renderer, and Render passes it the current size,
 * theme and view. Showing, resizing or rescaling requests a new frame through Invalidate. Destroy
 * saves the bounds that a later window with the same geometry directory and key starts from.
 */
#include "gui/headless/headless_window.h"

#include <cmath>

namespace vantrel::gui::headless {

HeadlessWindow::HeadlessWindow(WindowOptions opts, Fonts& fonts) : Window(std::move(opts)), renderer_(fonts) {
  Size size{std::max(opts_.size.w, opts_.min_size.w), std::max(opts_.size.h, opts_.min_size.h)};
  // Without a given position the window is centred in a 1920 × 1040 area: 800 × 600 lands at (560,
  // 220).
  Point pos = opts_.position.value_or(Point{(1920 - size.w) / 2, (1040 - size.h) / 2});
  bounds_ = {pos.x, pos.y, size.w, size.h};
  if (auto saved = FitGeometry(LoadGeometry(opts_.geometry_dir, opts_.geometry_key), opts_.min_size,
                               {{0, 0, 1920, 1080}})) {
    // Saved geometry that fits replaces both the requested position and the size.
    bounds_ = *saved;
  }
  renderer_.ui().SetClipboard(
      {[this] { return clipboard_; }, [this](const std::string& s) { clipboard_ = s; }});
  NotifyOpened();
  if (!opts_.start_hidden) {
    Show();
  }
}

HeadlessWindow::~HeadlessWindow() {
  if (!destroyed_) {
    Destroy();
  }
}

void HeadlessWindow::Show() {
  visible_ = true;
  activated_ = !opts_.non_activating;
  renderer_.Invalidate();
}

// Leaves activated_ as it was, so a window activated earlier still counts as activated.
void HeadlessWindow::ShowNoActivate() {
  visible_ = true;
  renderer_.Invalidate();
}

void HeadlessWindow::Hide() { visible_ = false; }

void HeadlessWindow::Destroy() {
  if (destroyed_) {
    return;
  }
  // Set before NotifyClosed, so a handler that calls Destroy again returns at the top instead of
  // saving and notifying twice.
  destroyed_ = true;
  visible_ = false;
  (void)SaveGeometry(opts_.geometry_dir, opts_.geometry_key, bounds_);
  NotifyClosed();
}

void HeadlessWindow::SetScale(float scale) {
  scale_ = scale;
  renderer_.Invalidate();
}

void HeadlessWindow::Resize(Size size) {
  bounds_.w = std::max(size.w, opts_.min_size.w);
  bounds_.h = std::max(size.h, opts_.min_size.h);
  renderer_.Invalidate();
}

void HeadlessWindow::PointerMove(Point p) {
  if (!opts_.ignore_mouse) {
    renderer_.Queue(InputEvent::Move(p));
  }
}
void HeadlessWindow::PointerDown(Point p, int button) {
  if (!opts_.ignore_mouse) {
    renderer_.Queue(InputEvent::Down(p, button));
  }
}
void HeadlessWindow::PointerUp(Point p, int button) {
  if (!opts_.ignore_mouse) {
    renderer_.Queue(InputEvent::Up(p, button));
  }
}
void HeadlessWindow::Click(Point p) {
  PointerMove(p);
  PointerDown(p);
  PointerUp(p);
}
void HeadlessWindow::Wheel(Point p, float notches) {
  if (!opts_.ignore_mouse) {
    renderer_.Queue(InputEvent::Wheel(p, notches));
  }
}
// Unlike pointer input, keys and text are queued even while the window ignores the mouse.
void HeadlessWindow::KeyDown(Key key, Modifiers mods) { renderer_.Queue(InputEvent::KeyDown(key, mods)); }
void HeadlessWindow::PressCode(int code, Modifiers mods) {
  renderer_.Queue(InputEvent::KeyDown(KeyOfCode(code), mods, code));
}
void HeadlessWindow::ReleaseCode(int code, Modifiers mods) {
  renderer_.Queue(InputEvent::KeyUp(KeyOfCode(code), mods, code));
}
void HeadlessWindow::TypeText(const std::string& utf8) { renderer_.Queue(InputEvent::Text(utf8)); }

const Bitmap& HeadlessWindow::Render(bool force) {
  // Rounded to whole pixels: 301 units at scale 1.5 are 451.5 and give 452.
  const int w = static_cast<int>(std::lround(bounds_.w * scale_));
  const int h = static_cast<int>(std::lround(bounds_.h * scale_));
  if (renderer_.Render(bitmap_, w, h, scale_, theme_, view_, opts_.transparent,
                       opts_.frameless ? opts_.corner_radius : 0, force)) {
    // Counts only calls in which the renderer reports a drawn frame; otherwise the previous bitmap
    // is returned unchanged.
    ++frames_;
  }
  return bitmap_;
}

base::Status HeadlessWindow::SavePng(const std::string& path) { return gui::SavePng(Render(), path); }

}  // namespace vantrel::gui::headless

namespace vantrel::gui {

#ifndef _WIN32
std::unique_ptr<Window> NewWindow(WindowOptions opts) {
  return std::make_unique<headless::HeadlessWindow>(std::move(opts));
}
#endif

}  // namespace vantrel::gui
