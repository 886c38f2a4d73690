// Top-level windows created from options. The portable part: the options, the window interface that
// both backends implement (Win32 on Windows, offscreen bitmaps in native builds), the frame renderer
// that turns a view function into pixels, and the remembered-geometry store. Windows are created, used
// and destroyed on the GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "gui/bitmap.h"
#include "gui/geometry.h"
#include "gui/input.h"
#include "gui/theme.h"
#include "gui/ui.h"

namespace vantrel::gui {

// Sizes and positions are device-independent units (pixels at 100 % display scale).
struct WindowOptions {
  std::string title;
  Size size{800, 600};  // of the content area
  Size min_size{0, 0};  // 0: no minimum
  std::optional<Point>
      position;  // screen position of the content; centred on the primary display when absent
  // Remembered geometry: position and size are restored from and saved to `geometry_dir` under this key
  // (empty key: not remembered).
  std::string geometry_key;
  std::string geometry_dir;
  bool frameless = false;
  bool resizable = true;
  bool always_on_top = false;
  bool transparent = false;  // per-pixel alpha; the view paints its own shape
  bool non_activating = false;
  bool hide_from_taskbar = false;
  bool ignore_mouse = false;
  float corner_radius = 0;  // frameless windows: corners outside this radius are cut off
  bool start_hidden = true;
};

using ViewFn = std::function<void(Ui&)>;

// Process-wide observer of top-level windows: `opened` runs when a window has been created, `closed`
// after its closed listeners. The application object uses it to count windows and to notice the last
// one closing. Set on the GUI thread before windows are made; unset functions are skipped.
struct WindowLifecycle {
  std::function<void()> opened;
  std::function<void()> closed;
};
void SetWindowLifecycle(WindowLifecycle hooks);
const WindowLifecycle& GetWindowLifecycle();

class Window {
 public:
  virtual ~Window() = default;

  virtual void Show() = 0;
  virtual void ShowNoActivate() = 0;
  virtual void Hide() = 0;
  // Closes the window for good: saves its geometry and calls the closed listeners once.
  virtual void Destroy() = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsDestroyed() const = 0;
  // Asks for a new frame; frames are only drawn when something asked for one.
  virtual void RequestRedraw() = 0;
  virtual void SetIgnoreMouse(bool ignore) = 0;
  // HWND on Windows, the window object itself in the headless backend.
  virtual void* NativeHandle() const = 0;
  // Position (screen) and size of the content area in units.
  virtual Rect Bounds() const = 0;
  virtual float Scale() const = 0;

  void SetView(ViewFn view) {
    view_ = std::move(view);
    RequestRedraw();
  }
  void SetTheme(const Theme& theme) {
    theme_ = theme;
    RequestRedraw();
  }
  const Theme& theme() const { return theme_; }
  void AddClosedListener(std::function<void()> fn) { closed_.push_back(std::move(fn)); }
  // Asked when the user closes the window (the title bar's close button, Alt+F4); the window closes
  // only when it returns true. Without one the window closes at once. Not asked by Destroy.
  void SetCloseRequestHandler(std::function<bool()> fn) { close_request_ = std::move(fn); }
  // The user asked to close the window: asks the handler, then destroys the window if allowed.
  void RequestClose() {
    if (!close_request_ || close_request_()) {
      Destroy();
    }
  }
  const WindowOptions& options() const { return opts_; }

 protected:
  explicit Window(WindowOptions opts) : opts_(std::move(opts)) {}
  void NotifyOpened() {
    opened_ = true;
    if (const auto& hook = GetWindowLifecycle().opened) {
      hook();
    }
  }
  void NotifyClosed() {
    auto fns = std::move(closed_);
    closed_.clear();
    for (auto& fn : fns) {
      fn();
    }
    if (opened_) {
      opened_ = false;
      if (const auto& hook = GetWindowLifecycle().closed) {
        hook();
      }
    }
  }

  WindowOptions opts_;
  ViewFn view_;
  Theme theme_ = Theme::Light();

 private:
  std::vector<std::function<void()>> closed_;
  std::function<bool()> close_request_;
  bool opened_ = false;
};

// Creates a window with the backend of this build.
std::unique_ptr<Window> NewWindow(WindowOptions opts);

// Runs the widget layer for one window: queues input, renders frames into a bitmap of the window's
// pixel size, and tells whether anything changed since the last frame.
class FrameRenderer {
 public:
  explicit FrameRenderer(Fonts& fonts = Fonts::Default()) : ui_(fonts) {}

  void Queue(InputEvent e) {
    events_.push_back(std::move(e));
    dirty_ = true;
  }
  void Invalidate() { dirty_ = true; }
  bool dirty() const { return dirty_; }
  // Renders when dirty (or forced) into `target` sized w × h pixels at `scale`. Returns whether a new
  // frame was drawn.
  bool Render(Bitmap& target, int w, int h, float scale, const Theme& theme, const ViewFn& view,
              bool transparent, float corner_radius, bool force = false);
  Ui& ui() { return ui_; }

 private:
  Ui ui_;
  std::vector<InputEvent> events_;
  bool dirty_ = true;
};

// Remembered window geometry: one small file per key ("window-<key>.txt": x y w h in units).
std::optional<Rect> LoadGeometry(const std::string& dir, const std::string& key);
base::Status SaveGeometry(const std::string& dir, const std::string& key, const Rect& r);
// A remembered rectangle made valid for use: at least the minimum size, and at least partly on one of
// the `screens` (otherwise the position is dropped).
std::optional<Rect> FitGeometry(std::optional<Rect> saved, Size min_size, const std::vector<Rect>& screens);

}  // namespace vantrel::gui
