// The tray icons of the Win32 backend: the shell icons of the application's trays (all calling back to
// the hidden window), the temporary icon that carries a notification when the application has none,
// and the answer to the icons' callback messages (click handler or menu). Owned by the application
// backend, which outlives its trays; icons may be changed from any thread, callbacks arrive on the GUI
// thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "gui/app_internal.h"
#include "gui/win32/window_host.h"

namespace vantrel::gui::win32 {

class Win32Tray;
struct TempIcon;

class TrayHost {
 public:
  explicit TrayHost(const WindowHost& window);
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  std::unique_ptr<internal::NativeTray> CreateTray(Tray& tray);
  // A balloon on a temporary icon of the application, removed a while later.
  base::Status ShowWithoutTray(const Notification& n);
  // GUI thread: a callback message of one of the icons.
  void OnTrayMessage(WPARAM w, LPARAM l);
  // Removes the temporary icon at once (the window is about to go).
  void RemoveTempIcon();

 private:
  friend class Win32Tray;
  void Register(UINT uid, Win32Tray* t);
  void Unregister(UINT uid);
  void ShowMenu(Tray& tray, POINT at);

  const WindowHost& window_;
  std::atomic<UINT> next_id_{1};
  std::mutex mu_;  // guards trays_
  std::vector<std::pair<UINT, Win32Tray*>> trays_;
  std::shared_ptr<TempIcon> temp_;
};

}  // namespace vantrel::gui::win32
