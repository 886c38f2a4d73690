// A notification-area (tray) icon with a tooltip and a menu. Created by Application::CreateTray; the
// shared object lives as long as the program keeps it, and the icon disappears when it is destroyed,
// when the last reference goes, or when the application's main loop ends. After Explorer restarts the
// icon is added again. Setters may be called from any thread; the menu opens and its clicks are
// delivered on the GUI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "gui/bitmap.h"
#include "gui/menu.h"
#include "gui/notify.h"

namespace vantrel::gui {

namespace internal {
struct AppCore;
class NativeTray;
}  // namespace internal

struct TrayOptions {
  std::string id;               // unique among the application's tray icons
  std::string image_png;        // PNG bytes; transparency is kept
  bool template_image = false;  // a monochrome template image on systems that tint it; unused here
  std::string title;            // text beside the icon where the system shows one; unused here
  std::string tooltip;
  std::shared_ptr<Menu> menu;
};

class Tray {
 public:
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const { return id_; }
  std::string tooltip() const;
  base::Status SetTooltip(std::string tooltip);
  std::shared_ptr<Menu> menu() const;
  void SetMenu(std::shared_ptr<Menu> menu);
  // The image as decoded (straight from the PNG, before any resizing for the system).
  Bitmap image() const;
  // Replaces the image. Error: "decode image: ..." or the system's refusal.
  base::Status SetImage(std::string_view png);
  // Called on the GUI thread for a primary-button click; without a handler a click opens the menu.
  void OnClick(std::function<void()> handler);
  bool has_click_handler() const;
  // Removes the icon; idempotent.
  void Destroy();
  bool destroyed() const;

  // Backend side, GUI thread: a primary click on the icon (runs the click handler).
  void HandleClick();
  // Backend side: shows the icon again (after Explorer restarted).
  void Readd();

 private:
  friend struct internal::AppCore;
  Tray(std::string id, const std::shared_ptr<internal::AppCore>& core);
  base::Status ShowBalloon(const Notification& n);

  const std::string id_;
  std::weak_ptr<internal::AppCore> core_;
  mutable std::mutex mu_;
  std::string tooltip_;
  std::shared_ptr<Menu> menu_;
  Bitmap image_;
  std::function<void()> click_;
  std::mutex native_mu_;  // serialises the calls into the system for this icon
  std::unique_ptr<internal::NativeTray> native_;
  std::atomic<bool> destroyed_{false};
};

// A copy of `src` scaled to w × h by averaging the covered source pixels (for icons that the system
// shows smaller than the image). Premultiplied pixels average without dark fringes.
Bitmap ResizeBitmap(const Bitmap& src, int w, int h);

}  // namespace vantrel::gui
