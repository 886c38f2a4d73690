// The level capsule's state machine: content, position setting, placement on the display nearest the
// pointer, the show and hide timing, the window, the backdrop and the pointer state that the pointer
// handling reads and writes. The program has one (osd.h); tests make their own with fake time and a
// hand-run GUI queue.
//
// Threads:
// - the show operations (Show, PreviewPercent) come from action tasks and the drag task, at any time;
//   they change the content under `mu_`, restart the hide timer and post the window work;
// - the hit test, hover marks, percent and dragging operations come from the mouse-hook thread: they read
//   and write atomics only, never take `mu_` and never wait;
// - the hide timer and the backdrop ticker run on the timer service's thread; the ticker runs only
//   while the capsule is visible (started by the show on the GUI thread, ended by the first tick that
//   finds it hidden), so the hidden capsule wakes nothing;
// - window work, drawing, capture and the backdrop watch run on the GUI thread only (posted).
// `mu_` is never held while posting or while calling the toolkit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/timer.h"
#include "gui/desktop.h"
#include "gui/window.h"
#include "osd/backdrop.h"
#include "osd/placement.h"
#include "osd/shared_rect.h"
#include "osd/view.h"

namespace vantrel::gui {
class Application;
}  // namespace vantrel::gui

namespace vantrel::osd {

inline constexpr std::chrono::milliseconds kHideDelay{2200};
inline constexpr std::chrono::milliseconds kRecheckDelay{150};
inline constexpr int kNearMargin = 120;  // physical pixels around the capsule that count as near
inline constexpr int kMaxNearChecks = 20;
inline constexpr std::chrono::milliseconds kHoverRedrawInterval{16};

// What the capsule uses from the toolkit, the system and time; every member must be set
// (SystemCapsuleDeps gives the real ones, which tests start from and replace what they drive).
struct CapsuleDeps {
  std::shared_ptr<base::TimerService> timers;
  std::function<bool(std::function<void()>)> post_to_gui;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<std::vector<gui::Display>()> displays;
  std::function<std::optional<gui::PixelPoint>()> cursor;  // physical pixels; nullopt: unknown
  std::function<std::unique_ptr<gui::Window>(gui::WindowOptions)> new_window;
  // The window's rectangle on the screen in physical pixels; nullopt: unreadable.
  std::function<std::optional<platform::PixelRect>(const gui::Window&)> window_rect;
};

// The toolkit's windows, displays and pointer through `app`, the process's timer service and the steady
// clock. `app` must outlive the capsules made with them.
CapsuleDeps SystemCapsuleDeps(gui::Application& app);

class Capsule {
 public:
  explicit Capsule(CapsuleDeps deps);
  ~Capsule();
  Capsule(const Capsule&) = delete;
  Capsule& operator=(const Capsule&) = delete;

  // Takes the logger when not null and marks the capsule ready. Shows before this are dropped.
  void Init(std::shared_ptr<base::Logger> logger);
  // The position text (normalised) and the margin (clamped); both take effect at the next show.
  void SetPosition(const std::string& position, int margin);

  void Show(Content c);
  // The same on the display of `near` (physical pixels) instead of the pointer's: the level of one
  // monitor shows on that monitor.
  void ShowNear(Content c, gui::PixelPoint near);
  // Shows again with the current kind and flags and a new percent.
  void PreviewPercent(int percent);
  Content Snapshot() const;
  // "mute", "brightness" or "volume".
  std::string CurrentKind() const;

  // --- Pointer (mouse-hook thread; atomics only) ---
  // While a drag runs the capsule neither hides nor moves: shows during it keep its display and rectangle.
  void SetDragging(bool on) { dragging_.store(on); }
  void SetHover(int px, int py) {
    if (MarkHover(px, py)) {
      OfferRedraw();
    }
  }
  void ClearHover() {
    if (UnmarkHover()) {
      OfferRedraw();
    }
  }
  // The same in two halves, for a hook filter that must not post: the hover state alone (atomics),
  // true when the glow is due for a redraw, which RedrawHover then asks for from another thread.
  bool MarkHover(int px, int py);
  bool UnmarkHover();
  void RedrawHover() { OfferRedraw(); }
  bool PointerInsideAt(int px, int py) const { return HitTest(px, py, 0); }
  bool PointerNearAt(int px, int py) const { return HitTest(px, py, kNearMargin); }
  bool PointerInside() const;
  bool PointerNear() const;
  // The percent under a pointer position on the level bar of the current show (0…100).
  int PercentAt(int px, int py) const;
  int PercentAtX(int px) const;
  int PercentAtY(int py) const;

  // --- Introspection (tests) ---
  bool Visible() const { return visible_.load(); }
  platform::PixelRect Geometry() const;
  Edge ShownEdge() const { return static_cast<Edge>(shown_edge_.load()); }
  // The current window (GUI thread).
  gui::Window* window() const { return window_.get(); }
  const gui::Bitmap* backdrop() const { return shot_.get(); }
  std::optional<Rgb> last_sample() const { return last_sample_; }

  // The frame model the view draws now (GUI thread).
  CapsuleModel Model() const;

 private:
  void ShowAt(Content c, std::optional<gui::PixelPoint> near);
  void ShowOnMain();
  void HideWhenIdle(std::uint64_t g);
  void RescheduleHover(std::uint64_t g);
  void HideIf(std::uint64_t g);
  void HideOnMain(std::uint64_t g);
  void OfferRedraw();
  void RefreshShot();
  void WatchBackdrop();
  void StartTicker();
  void Tick();
  bool HitTest(int px, int py, int d) const;
  std::optional<gui::PixelPoint> Cursor() const { return deps_.cursor(); }
  base::Logger& log();
  // `f` wrapped so that it does nothing once this capsule is gone: timers and posted work may outlive
  // it (in tests). The wrapper runs `f` under the life lock, so the destructor waits for a callback
  // that has begun.
  template <typename F>
  std::function<void()> Guard(F f) const {
    return [life = std::weak_ptr<Life>(life_), f = std::move(f)] {
      auto l = life.lock();
      if (!l) {
        return;
      }
      std::lock_guard<std::recursive_mutex> lock(l->mu);
      if (l->alive) {
        f();
      }
    };
  }

  struct Life {
    std::recursive_mutex mu;
    bool alive = true;
  };

  CapsuleDeps deps_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
  std::atomic<bool> ready_{false};

  // Guards content_, near_, generation_, hide_timer_, ticker_ and ticking_.
  mutable std::mutex mu_;
  Content content_;
  std::optional<gui::PixelPoint> near_;  // the point whose display the show asked for; none: the pointer's
  std::uint64_t generation_ = 0;
  base::Timer hide_timer_;
  base::Timer ticker_;
  bool ticking_ = false;  // the backdrop ticker is armed

  // Position setting (written by SetPosition, read at the next show).
  std::atomic<int> edge_{static_cast<int>(Edge::kBottom)};
  std::atomic<int> margin_{0};

  // Geometry and pointer state, physical pixels.
  std::atomic<bool> visible_{false};
  // The capsule's rectangle: written by the GUI thread at each show, read by the hook thread.
  SharedRect rect_;
  std::atomic<int> shown_edge_{static_cast<int>(Edge::kBottom)};  // the edge of the current show
  std::atomic<int> near_count_{0};
  std::atomic<bool> dragging_{false};
  std::atomic<bool> hover_{false};
  std::atomic<int> hover_x_{0}, hover_y_{0};
  std::atomic<std::int64_t> last_hover_redraw_{0};  // clock ticks; 0: none
  std::atomic<bool> redraw_posted_{false};

  // GUI thread only.
  std::shared_ptr<gui::Window> window_;
  std::vector<std::shared_ptr<gui::Window>> retired_;  // closed windows, freed outside their listeners
  gui::Rect created_at_;
  Edge last_edge_ = Edge::kBottom;
  int last_margin_ = -1;
  std::unique_ptr<gui::Bitmap> shot_;
  std::uint64_t shot_version_ = 0;
  mutable BackgroundCache background_;
  std::optional<Rgb> last_sample_;
  std::chrono::steady_clock::time_point last_refresh_{};

  base::PackageLogger logger_;
};

}  // namespace vantrel::osd
