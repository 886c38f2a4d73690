// Inside the application object: the shared core that the public Application, its trays and the
// backend (win32/ or headless/) work on, and the small interface each backend implements. Only files
// of the application half of the toolkit include this.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "gui/app.h"
#include "gui/desktop.h"
#include "gui/mainloop.h"
#include "gui/notify.h"

namespace vantrel::gui::internal {

// The backend's side of one tray icon.
class NativeTray {
 public:
  virtual ~NativeTray() = default;
  // Shows the icon with the tray's current image and tooltip (again after Explorer restarted).
  virtual base::Status Add() = 0;
  // Brings the shown icon in line with the tray's image and tooltip.
  virtual base::Status Update() = 0;
  virtual void Remove() = 0;
  virtual base::Status ShowBalloon(const Notification& n) = 0;
};

// The backend of one application.
class NativeApp {
 public:
  virtual ~NativeApp() = default;
  // Makes what the main loop needs on the calling thread (the hidden window on Windows); idempotent.
  // Error when it already exists on another thread.
  virtual base::Status Prepare() = 0;
  // Any thread: the loop should take posted functions.
  virtual void Wake() = 0;
  // GUI thread: runs until StopLoop, calling AppCore::DrainTasks when woken.
  virtual base::Status RunLoop() = 0;
  virtual void StopLoop() = 0;
  // GUI thread, after the loop: releases the window and the lock.
  virtual void Finish() = 0;
  // Takes the lock for `key`. When another instance holds it, hands `me` to it and returns false.
  virtual bool AcquireLock(const std::string& key, const SecondInstance& me) = 0;
  // The system's app theme is dark.
  virtual bool SystemDark() = 0;
  virtual std::unique_ptr<NativeTray> CreateTray(Tray& tray) = 0;
  virtual bool NotificationsSupported() = 0;
  // A notification without any tray icon of the application.
  virtual base::Status ShowWithoutTray(const Notification& n) = 0;
  // The working folder to hand over.
  virtual std::string WorkingDir() = 0;
  // The default argument list when the program gave none.
  virtual std::vector<std::string> DefaultArgs() = 0;
};

std::unique_ptr<NativeApp> MakeNativeApp(AppCore& core);

// Free-standing system calls of the backend.
std::vector<Display> NativeDisplays();
std::optional<PixelPoint> NativePointer();
base::Status NativeOpenExternal(std::string_view url);
std::string NativePackagingVersion();
std::string DefaultAppName();

struct AppCore : std::enable_shared_from_this<AppCore> {
  AppCore();
  ~AppCore();

  enum class LoopState { kNotStarted, kRunning, kEnded };

  // Runs posted functions one at a time until none is left or the loop is stopping. GUI thread.
  void DrainTasks();
  bool Post(std::function<void()> fn);
  // GUI thread: the quit sequence (listeners, plugins, loop stop); runs once.
  void BeginQuit();
  // A second instance handed over its command line (any thread); the listeners run posted.
  void DeliverSecondInstance(SecondInstance si);
  // The backend saw the system's app theme change (any thread).
  void SetSystemDark(bool dark);
  base::Result<std::shared_ptr<Tray>> CreateTray(TrayOptions options);
  base::Status ShowNotification(const Notification& n);
  // Posts the theme listeners when the effective value changed; call with `mu` held.
  void UpdateDarkLocked();
  // Every tray icon of this application that is not destroyed.
  std::vector<std::shared_ptr<Tray>> LiveTrays();
  void ForgetTray(const Tray* t);

  mutable std::mutex mu;
  std::string name;
  std::string identifier;
  std::string version;
  bool version_set = false;
  std::string user_data;
  std::vector<std::string> args;
  bool args_set = false;
  bool opened_at_login = false;
  bool lock_held = false;
  bool lock_refused = false;

  std::vector<std::function<void(const SecondInstance&)>> second_instance_listeners;
  std::vector<std::function<void()>> all_closed_listeners;
  std::vector<std::function<void()>> quit_listeners;
  std::vector<std::function<void(bool)>> theme_listeners;
  std::vector<std::function<void()>> ready_fns;
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::vector<std::pair<const Tray*, std::weak_ptr<Tray>>> trays;

  LoopState loop_state = LoopState::kNotStarted;
  bool ready = false;
  bool quitting = false;
  std::atomic<bool> stopping{false};
  std::thread::id gui_thread;
  int windows = 0;

  ThemeSource theme_source = ThemeSource::kSystem;
  bool system_dark = false;
  bool dark = false;  // the value last reported to the theme listeners

  Application* owner = nullptr;
  MainLoopQueue queue;
  std::unique_ptr<NativeApp> native;
  std::mutex notify_mu;  // one notification at a time
  std::mutex lock_mu;    // one lock request at a time
};

}  // namespace vantrel::gui::internal
