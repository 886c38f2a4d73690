/*
 * Keeps a tray icon's tooltip, menu, image and click handler, and passes changes on to the native
 * icon while there is one. mu_ guards the stored values and native_mu_ the native icon. No method
 * here holds both: setters store under mu_, release it, then update under native_mu_. Destroy ends
 * the native icon for good, while the stored values stay readable.
 */
#include "gui/tray.h"

#include <cmath>
#include <utility>

#include "base/task.h"
#include "gui/app_internal.h"

namespace vantrel::gui {

Tray::Tray(std::string id, const std::shared_ptr<internal::AppCore>& core)
    : id_(std::move(id)), core_(core) {}

Tray::~Tray() { Destroy(); }

std::string Tray::tooltip() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tooltip_;
}

base::Status Tray::SetTooltip(std::string tooltip) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    tooltip_ = std::move(tooltip);
  }
  std::lock_guard<std::mutex> lock(native_mu_);
  return native_ ? native_->Update() : base::Status();
}

std::shared_ptr<Menu> Tray::menu() const {
  std::lock_guard<std::mutex> lock(mu_);
  return menu_;
}

void Tray::SetMenu(std::shared_ptr<Menu> menu) {
  std::lock_guard<std::mutex> lock(mu_);
  menu_ = std::move(menu);
}

Bitmap Tray::image() const {
  std::lock_guard<std::mutex> lock(mu_);
  return image_;
}

base::Status Tray::SetImage(std::string_view png) {
  auto img = DecodeImage(png);
  // Decoding comes first and without a lock, so a bad PNG leaves the old image in place. A failed
  // native update, by contrast, does not undo the stored image.
  if (!img.ok()) {
    return img.error();
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    image_ = std::move(*img);
  }
  std::lock_guard<std::mutex> lock(native_mu_);
  return native_ ? native_->Update() : base::Status();
}

void Tray::OnClick(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mu_);
  click_ = std::move(handler);
}

bool Tray::has_click_handler() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<bool>(click_);
}

void Tray::HandleClick() {
  std::function<void()> h;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The handler runs from a copy with mu_ released, so it may call OnClick or SetTooltip on this
    // tray without deadlocking on the non-recursive mutex.
    h = click_;
  }
  if (h) {
    base::RunGuarded("gui.trayClick", h);
  }
}

void Tray::Readd() {
  std::lock_guard<std::mutex> lock(native_mu_);
  if (native_) {
    (void)native_->Add();
  }
}

base::Status Tray::ShowBalloon(const Notification& n) {
  std::lock_guard<std::mutex> lock(native_mu_);
  if (!native_) {
    return base::Error("tray icon was removed");
  }
  return native_->ShowBalloon(n);
}

void Tray::Destroy() {
  {
    std::lock_guard<std::mutex> lock(native_mu_);
    // The exchange lets just one caller do the removal; the destructor's call after an explicit
    // Destroy returns here.
    if (destroyed_.exchange(true)) {
      return;
    }
    if (native_) {
      native_->Remove();
      native_.reset();
    }
  }
  // The weak reference lets a tray outlive the application core; native_mu_ is already released
  // when the core is called.
  if (auto c = core_.lock()) {
    c->ForgetTray(this);
  }
}

bool Tray::destroyed() const { return destroyed_.load(); }

Bitmap ResizeBitmap(const Bitmap& src, int w, int h) {
  Bitmap out(w, h);
  if (src.empty() || w <= 0 || h <= 0) {
    return out;
  }
  const double sx = static_cast<double>(src.width()) / w;
  const double sy = static_cast<double>(src.height()) / h;
  for (int dy = 0; dy < h; ++dy) {
    const double y0 = dy * sy, y1 = (dy + 1) * sy;
    for (int dx = 0; dx < w; ++dx) {
      const double x0 = dx * sx, x1 = (dx + 1) * sx;
      double acc[4] = {0, 0, 0, 0};
      double total = 0;
      // Each source pixel counts by the area the target pixel covers. Going from 3 columns to 2,
      // sx is 1.5: target 0 spans 0 to 1.5 and takes column 0 with weight 1 and column 1 with 0.5.
      // The size checks keep a rounded-up edge inside the source.
      for (int y = static_cast<int>(y0); y < src.height() && y < y1; ++y) {
        const double wy = std::min<double>(y1, y + 1) - std::max<double>(y0, y);
        for (int x = static_cast<int>(x0); x < src.width() && x < x1; ++x) {
          const double wgt = wy * (std::min<double>(x1, x + 1) - std::max<double>(x0, x));
          const std::uint32_t px = src.At(x, y);
          for (int c = 0; c < 4; ++c) {
            acc[c] += wgt * ((px >> (8 * c)) & 0xFF);
          }
          total += wgt;
        }
      }
      std::uint32_t px = 0;
      if (total > 0) {
        for (int c = 0; c < 4; ++c) {
          px |= static_cast<std::uint32_t>(std::lround(acc[c] / total)) << (8 * c);
        }
      }
      out.row(dy)[dx] = px;
    }
  }
  return out;
}

}  // namespace vantrel::gui
