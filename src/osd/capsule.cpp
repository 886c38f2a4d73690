#include "osd/capsule.h"

#include <cmath>

#include "gui/app.h"
#include "platform/capture.h"

namespace vantrel::osd {

namespace {

constexpr char kTitle[] = "Vantrel · 调节提示";

// The level bar's place in the layout of view.cpp: in the horizontal capsule it starts 42 units from
// the left (padding 14, icon 18, gap 10) and is 152 long; in the vertical one it runs up from 206 units
// below the top (padding 26, icon 18, gap 10, bar 152), its top being 100 %.
constexpr double kBarStart = 42;
constexpr double kBarLength = 152;
constexpr double kBarBottom = 206;

int RoundPercent(double f) {
  f = f < 0 ? 0 : (f > 1 ? 1 : f);
  return static_cast<int>(std::lround(f * 100));  // halves away from zero
}

std::optional<platform::PixelRect> DefaultWindowRect(const gui::Window& w) {
  if (auto r = platform::WindowRect(w.NativeHandle())) {
    return r;
  }
#ifdef _WIN32
  return std::nullopt;
#else
  // The simulated desktop has no window manager to ask: the window is where the toolkit put it.
  const gui::Rect b = w.Bounds();
  const auto displays = gui::Displays();
  const gui::Display& d = displays[gui::NearestDisplayIndex(displays, {b.x, b.y})];
  return ToPhysical(d, b);
#endif
}

}  // namespace

CapsuleDeps SystemCapsuleDeps(gui::Application& app) {
  CapsuleDeps d;
  d.timers = std::shared_ptr<base::TimerService>(&base::TimerService::Shared(), [](base::TimerService*) {});
  d.post_to_gui = [&app](std::function<void()> fn) { return app.Post(std::move(fn)); };
  d.now = [] { return std::chrono::steady_clock::now(); };
  d.displays = [] { return gui::Displays(); };
  d.cursor = [] { return std::optional<gui::PixelPoint>(gui::PointerPositionPx()); };
  d.new_window = [](gui::WindowOptions o) { return gui::NewWindow(std::move(o)); };
  d.window_rect = DefaultWindowRect;
  return d;
}

Capsule::Capsule(CapsuleDeps deps) : deps_(std::move(deps)) {}

Capsule::~Capsule() {
  {
    std::lock_guard<std::recursive_mutex> lock(life_->mu);  // waits for a callback under way
    life_->alive = false;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    ticker_.Stop();
    hide_timer_.Stop();
  }
  window_.reset();
  retired_.clear();
}

base::Logger& Capsule::log() { return *logger_.Get(); }

void Capsule::Init(std::shared_ptr<base::Logger> logger) {
  logger_.Set(std::move(logger));
  ready_.store(true);
}

void Capsule::SetPosition(const std::string& position, int margin) {
  edge_.store(static_cast<int>(ParseEdge(position)));
  margin_.store(ClampMargin(margin));
}

// --- Content and timing --------------------------------------------------------------------------

void Capsule::Show(Content c) { ShowAt(c, std::nullopt); }

void Capsule::ShowNear(Content c, gui::PixelPoint near) { ShowAt(c, near); }

void Capsule::ShowAt(Content c, std::optional<gui::PixelPoint> near) {
  if (!ready_.load()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    content_ = c;
    near_ = near;
    const std::uint64_t g = ++generation_;
    hide_timer_.Stop();
    hide_timer_ = deps_.timers->After(kHideDelay, Guard([this, g] { HideWhenIdle(g); }), "osd hide");
  }
  deps_.post_to_gui(Guard([this] { ShowOnMain(); }));
  log().Debug("osd shown", {{"kind", static_cast<int>(c.kind)}, {"percent", c.percent}});
}

void Capsule::PreviewPercent(int percent) {
  Content c = Snapshot();
  c.percent = percent;
  Show(c);
}

Content Capsule::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return content_;
}

std::string Capsule::CurrentKind() const {
  switch (Snapshot().kind) {
    case Kind::kMute:
      return "mute";
    case Kind::kBrightness:
      return "brightness";
    case Kind::kVolume:
      break;
  }
  return "volume";
}

void Capsule::HideWhenIdle(std::uint64_t g) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (g != generation_) {
      return;  // a newer show owns the timer
    }
  }
  if (dragging_.load() || PointerInside()) {
    RescheduleHover(g);
  } else if (PointerNear() && near_count_.load() < kMaxNearChecks) {
    near_count_.fetch_add(1);
    RescheduleHover(g);
  } else {
    HideIf(g);
  }
}

void Capsule::RescheduleHover(std::uint64_t g) {
  std::lock_guard<std::mutex> lock(mu_);
  // A show may have landed since HideWhenIdle looked: its own 2.2 s timer must stay.
  if (g != generation_) {
    return;
  }
  hide_timer_.Stop();
  hide_timer_ = deps_.timers->After(kRecheckDelay, Guard([this, g] { HideWhenIdle(g); }), "osd hide");
}

void Capsule::HideIf(std::uint64_t g) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (g != generation_) {
      return;
    }
    // Cleared while the generation is known to be current: a show after this sets them again.
    visible_.store(false);
    near_count_.store(0);
    hover_.store(false);
  }
  log().Debug("osd hidden");
  deps_.post_to_gui(Guard([this, g] { HideOnMain(g); }));
}

void Capsule::HideOnMain(std::uint64_t g) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (g != generation_) {
      return;  // shown again since the hide was decided
    }
  }
  visible_.store(false);
  last_sample_.reset();
  if (window_ && !window_->IsDestroyed()) {
    window_->Hide();
  }
}

// --- Window (GUI thread) -------------------------------------------------------------------------

void Capsule::ShowOnMain() {
  if (!ready_.load()) {
    return;
  }
  retired_.clear();
  if (dragging_.load() && visible_.load() && window_ && !window_->IsDestroyed() && window_->IsVisible()) {
    // A drag reads every move against the bar it started on. Placing the capsule again (on the display
    // the pointer has drifted onto, or after a new position setting) would move the bar under the
    // pointer and change what the rest of the drag means; it stays where it is until the drag ends.
    window_->ShowNoActivate();
    window_->SetIgnoreMouse(true);
    window_->RequestRedraw();
    near_count_.store(0);
    return;
  }
  const Edge edge = static_cast<Edge>(edge_.load());
  const int margin = margin_.load();
  std::vector<gui::Display> displays = deps_.displays();
  if (displays.empty()) {
    displays.push_back(gui::Display{});
  }
  std::optional<gui::PixelPoint> near;
  {
    std::lock_guard<std::mutex> lock(mu_);
    near = near_;
  }
  const gui::PixelPoint pointer = near ? *near : Cursor().value_or(gui::PixelPoint{});
  const Placement place = PlaceNearPointer(displays, pointer, edge, margin);

  if (window_ && (window_->IsDestroyed() || place.units.x != created_at_.x ||
                  place.units.y != created_at_.y || edge != last_edge_ || margin != last_margin_)) {
    std::shared_ptr<gui::Window> old = std::move(window_);
    old->Hide();  // out of the way of the capture for its successor
    deps_.post_to_gui([old] { old->Destroy(); });
  }
  last_edge_ = edge;
  last_margin_ = margin;

  if (!window_) {
    gui::WindowOptions o;
    o.title = kTitle;
    o.size = {place.units.w, place.units.h};
    o.position = gui::Point{place.units.x, place.units.y};
    o.start_hidden = true;
    o.frameless = true;
    o.resizable = false;
    o.always_on_top = true;
    o.hide_from_taskbar = true;
    o.transparent = true;
    o.corner_radius = 26;
    o.non_activating = true;
    o.ignore_mouse = true;
    window_ = std::shared_ptr<gui::Window>(deps_.new_window(std::move(o)));
    gui::Window* raw = window_.get();
    raw->SetView([this](gui::Ui& u) { DrawCapsule(u, Model()); });
    raw->AddClosedListener(Guard([this, raw] {
      if (window_.get() != raw) {
        return;
      }
      // Nothing is on screen any more: the pointer handling must stop taking clicks here.
      visible_.store(false);
      retired_.push_back(std::move(window_));
    }));
    created_at_ = place.units;
    platform::PrepareOverlayWindow(raw->NativeHandle());
    raw->SetIgnoreMouse(true);
    hover_.store(false);
  }
  // The layout and the percent mapping follow the edge of this show, not a setting saved since.
  shown_edge_.store(static_cast<int>(edge));

  if (!window_->IsVisible()) {
    RefreshShot();  // while the window is still hidden, so the capture holds only what lies behind
    last_sample_.reset();
  }
  window_->ShowNoActivate();
  window_->SetIgnoreMouse(true);
  window_->RequestRedraw();

  const platform::PixelRect r = deps_.window_rect(*window_).value_or(place.physical);
  rect_.Store(r);
  near_count_.store(0);
  visible_.store(true);
  StartTicker();
}

CapsuleModel Capsule::Model() const {
  CapsuleModel m;
  m.content = Snapshot();
  m.vertical = IsVertical(ShownEdge());
  m.hover = hover_.load();
  if (m.hover) {
    const platform::PixelRect g = Geometry();
    const gui::Size logical = CapsuleSize(ShownEdge());
    const float w = g.w >= 1 ? static_cast<float>(g.w) : logical.w;
    const float h = g.h >= 1 ? static_cast<float>(g.h) : logical.h;
    m.hover_at = {static_cast<float>(hover_x_.load() - g.x) / w,
                  static_cast<float>(hover_y_.load() - g.y) / h};
  }
  m.backdrop = shot_.get();
  m.backdrop_version = shot_version_;
  m.background = &background_;
  return m;
}

void Capsule::RefreshShot() {
  if (!window_) {
    return;
  }
  const auto r = deps_.window_rect(*window_);
  if (!r) {
    log().Warn("osd background: window rect unavailable");
    shot_.reset();
    return;
  }
  auto img = platform::CaptureRect(r->x, r->y, r->w, r->h);
  if (!img.ok()) {
    log().Warn("osd background: capture failed", {{"err", img.error()}});
    shot_.reset();
    return;
  }
  if (!shot_) {
    shot_ = std::make_unique<gui::Bitmap>();
  }
  shot_->AssignRgba(img->w, img->h, img->pixels.data());
  ++shot_version_;
}

void Capsule::StartTicker() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!ticking_) {
    ticking_ = true;
    ticker_ = deps_.timers->After(kBackdropTick, Guard([this] { Tick(); }), "osd backdrop");
  }
}

void Capsule::Tick() {
  {
    // Decided under the lock: a show that makes the capsule visible after this look finds the ticker
    // ended and starts it again.
    std::lock_guard<std::mutex> lock(mu_);
    if (!visible_.load()) {
      ticking_ = false;
      return;
    }
    ticker_ = deps_.timers->After(kBackdropTick, Guard([this] { Tick(); }), "osd backdrop");
  }
  deps_.post_to_gui(Guard([this] { WatchBackdrop(); }));
}

void Capsule::WatchBackdrop() {
  if (!window_ || window_->IsDestroyed() || !window_->IsVisible()) {
    return;
  }
  const auto r = deps_.window_rect(*window_);
  if (!r) {
    return;
  }
  const auto sample = SampleBackdrop(*r);
  if (!sample) {
    return;
  }
  const auto now = deps_.now();
  const auto since = last_refresh_ == std::chrono::steady_clock::time_point{}
                         ? std::chrono::steady_clock::duration::max()
                         : now - last_refresh_;
  switch (DecideBackdrop(last_sample_, *sample, since)) {
    case BackdropStep::kBaseline:
      last_sample_ = sample;
      return;
    case BackdropStep::kSame:
    case BackdropStep::kTooSoon:
      return;
    case BackdropStep::kRecapture:
      break;
  }
  last_sample_ = sample;
  last_refresh_ = now;
  window_->Hide();
  platform::FlushDwm();
  RefreshShot();
  window_->ShowNoActivate();
  window_->SetIgnoreMouse(true);
  window_->RequestRedraw();
}

// --- Pointer -------------------------------------------------------------------------------------

platform::PixelRect Capsule::Geometry() const { return rect_.Load(); }

bool Capsule::HitTest(int px, int py, int d) const {
  if (!visible_.load()) {
    return false;
  }
  platform::PixelRect g = Geometry();
  if (g.w < 1 || g.h < 1) {
    const gui::Size logical = CapsuleSize(ShownEdge());
    g.w = static_cast<int>(logical.w), g.h = static_cast<int>(logical.h);
  }
  return g.x - d <= px && px < g.x + g.w + d && g.y - d <= py && py < g.y + g.h + d;
}

bool Capsule::PointerInside() const {
  const auto p = Cursor();
  return p && PointerInsideAt(p->x, p->y);
}

bool Capsule::PointerNear() const {
  const auto p = Cursor();
  return p && PointerNearAt(p->x, p->y);
}

int Capsule::PercentAt(int px, int py) const {
  return IsVertical(ShownEdge()) ? PercentAtY(py) : PercentAtX(px);
}

int Capsule::PercentAtX(int px) const {
  const platform::PixelRect g = Geometry();
  double s = (g.w >= 1 ? static_cast<float>(g.w) : kLongSide) / static_cast<double>(kLongSide);
  if (s <= 0) {
    s = 1;
  }
  return RoundPercent(((px - g.x) / s - kBarStart) / kBarLength);
}

int Capsule::PercentAtY(int py) const {
  const platform::PixelRect g = Geometry();
  double s = (g.h >= 1 ? static_cast<float>(g.h) : kLongSide) / static_cast<double>(kLongSide);
  if (s <= 0) {
    s = 1;
  }
  return RoundPercent((kBarBottom - (py - g.y) / s) / kBarLength);
}

bool Capsule::MarkHover(int px, int py) {
  if (!visible_.load()) {
    return false;
  }
  hover_x_.store(px);
  hover_y_.store(py);
  const bool was = hover_.exchange(true);
  const std::int64_t now = deps_.now().time_since_epoch().count();
  const std::int64_t last = last_hover_redraw_.load();
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kHoverRedrawInterval);
  if (!was || last == 0 || now - last >= interval.count()) {
    last_hover_redraw_.store(now == 0 ? 1 : now);
    return true;
  }
  return false;
}

bool Capsule::UnmarkHover() {
  if (hover_.exchange(false)) {
    last_hover_redraw_.store(0);
    return true;
  }
  return false;
}

void Capsule::OfferRedraw() {
  // One redraw waits at most; later offers are folded into it (it draws the newest state).
  if (redraw_posted_.exchange(true)) {
    return;
  }
  const bool posted = deps_.post_to_gui(Guard([this] {
    redraw_posted_.store(false);
    if (window_ && !window_->IsDestroyed() && window_->IsVisible()) {
      window_->RequestRedraw();
    }
  }));
  if (!posted) {
    redraw_posted_.store(false);
  }
}

}  // namespace vantrel::osd
