// The application object of the GUI toolkit: who the program is (name, identifier, version, per-user
// data folder, command line), the single-instance lock with the hand-over of a second instance's
// command line, the main loop and the GUI thread, the application's listeners, its light or dark
// theme, plugins, tray icons, desktop notifications and start-at-login.
//
// The program makes one in its main function and gives it to what needs it; tests make their own. An
// application owns the Run key that start-at-login reads and writes: this build's own unless its maker
// gives one.
//
// Threads: the GUI thread is the thread that runs Run (on Windows it must also be the thread that
// requested the lock or created the first tray, which own the application's hidden window). Every
// listener, ready function, posted function and menu click runs on the GUI thread, inside the task
// guard. Everything else may be called from any thread unless its comment says otherwise.
//
// Life: not started → running (ready functions run first, then posted functions in order) → quitting
// (Quit: the quit listeners and plugins run once, then the loop ends) → ended (Run returned; tray
// icons removed, lock released, functions still waiting are dropped and later posts refused).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/autostart.h"
#include "gui/notify.h"
#include "gui/single_instance.h"
#include "gui/theme_source.h"
#include "gui/tray.h"

namespace vantrel::gui {

class Application;

namespace internal {
struct AppCore;
}

// An extension of the application (the updater, for example). Callbacks run on the GUI thread.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // Unique among the application's plugins.
  virtual std::string Name() const = 0;
  // When the application is ready (at once, posted, if it already is).
  virtual void OnReady(Application&) {}
  // When the application quits, after the quit listeners.
  virtual void OnQuit(Application&) {}
};

class Application {
 public:
  // Start-at-login over this build's Run key (NewSystemRunKey).
  Application();
  // Start-at-login over `run_key`, which must be set.
  explicit Application(std::shared_ptr<RunKey> run_key);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // --- Identity ----------------------------------------------------------------------------------
  // Set the name before anything else uses the object: the lock, the start-at-login entry and the
  // default data folder are named after it. Default: the executable's name without extension.
  void SetName(std::string name);
  std::string Name() const;
  // Reverse-domain identifier ("com.example.app"); empty unless set. Names the start-at-login entry
  // and the lock in place of the name.
  void SetIdentifier(std::string id);
  std::string Identifier() const;
  // The version last set, or else the packaging version of the executable (empty when it has none).
  void SetVersion(std::string version);
  std::string Version() const;
  // The per-user folder for the application's own files ("userData"). Default: the roaming
  // application-data folder (APPDATA; XDG_CONFIG_HOME or ~/.config natively) joined with the name.
  void SetUserDataPath(std::string path);
  std::string UserDataPath() const;

  // --- Command line ------------------------------------------------------------------------------
  // The program's arguments without the program name. The start-at-login marker is removed here and
  // remembered as OpenedAtLogin. Without a call, Windows takes them from the process's command line.
  void SetCommandLine(std::vector<std::string> args);
  std::vector<std::string> Args() const;
  bool OpenedAtLogin() const;

  // --- Single instance -----------------------------------------------------------------------------
  // True: this process holds the lock (also on later calls). False: another instance holds it and
  // has been handed this process's arguments and working folder; this process should end.
  bool RequestSingleInstanceLock();
  bool HasSingleInstanceLock() const;
  // Called on the GUI thread of the instance that holds the lock, for each second instance.
  void OnSecondInstance(std::function<void(const SecondInstance&)> listener);

  // --- Life --------------------------------------------------------------------------------------
  // Called when the last window closes. Without any such listener the application quits instead.
  void OnAllWindowsClosed(std::function<void()> listener);
  // Called once when the application quits, before the main loop ends.
  void OnQuit(std::function<void()> listener);
  // Runs `fn` when the application is ready: at the start of Run, in the order given; once ready,
  // it is posted.
  void WhenReady(std::function<void()> fn);
  bool IsReady() const;
  // The main loop; returns after Quit (or when the last window closes with no listener for that).
  // Errors: the loop was run before ("main loop already ran"), or the system refused to start it.
  base::Status Run();
  // Asks the application to quit; posted, so whatever runs now finishes first. Any thread.
  void Quit();
  // Runs `fn` on the GUI thread after everything posted before it. False (and `fn` destroyed unrun)
  // once the main loop has ended. Functions posted before Run wait for it.
  bool Post(std::function<void()> fn);
  // True on the GUI thread while the main loop runs.
  bool IsGuiThread() const;

  // The window layer reports each top-level window it opens and closes (GUI thread); when the count
  // drops to zero the all-windows-closed listeners run, or the application quits when there are none.
  void WindowOpened();
  void WindowClosed();

  // --- Theme -------------------------------------------------------------------------------------
  void SetThemeSource(ThemeSource source);
  ThemeSource GetThemeSource() const;
  // Dark or light after the source and (for "system") the system's app theme.
  bool ShouldUseDarkColors() const;
  // Called on the GUI thread with the new value whenever ShouldUseDarkColors changes (a new source,
  // or the system's app theme changing under "system").
  void OnThemeUpdated(std::function<void(bool dark)> listener);

  // --- Plugins -----------------------------------------------------------------------------------
  // Errors: a null plugin, a name already registered.
  base::Status RegisterPlugin(const std::shared_ptr<Plugin>& plugin);
  std::shared_ptr<Plugin> FindPlugin(std::string_view name) const;

  // --- Tray, notifications, start-at-login -------------------------------------------------------
  // Creates a tray icon. Call it on the GUI thread. Errors: "create tray %q: <cause>" (the image does
  // not decode, the identifier is taken, the system refuses the icon).
  base::Result<std::shared_ptr<Tray>> CreateTray(TrayOptions options);
  std::vector<std::shared_ptr<Tray>> Trays() const;
  // Whether the system can show desktop notifications now (on Windows: a notification area exists).
  bool NotificationsSupported() const;
  // Shows a notification and returns the system's answer. It appears on the application's first
  // tray icon, or on a temporary icon when there is none. Errors: "show notification: <cause>".
  base::Status ShowNotification(const Notification& n);
  // Start-at-login for this executable. The query counts a read error as off.
  bool OpenAtLogin() const;
  base::Status SetOpenAtLogin(bool on);
  // The name of the start-at-login entry: the identifier, or the name when there is none.
  std::string LoginItemName() const;
  // The Run key start-at-login works with, for other entries under it (the clean-up of an old entry).
  RunKey& run_key() const { return *run_key_; }

  internal::AppCore& core() { return *core_; }

 private:
  std::shared_ptr<internal::AppCore> core_;
  const std::shared_ptr<RunKey> run_key_;
};

// The product version from the running executable's version resource ("ProductVersion"), empty when
// there is none (always empty natively unless a test sets one).
std::string PackagingVersion();

}  // namespace vantrel::gui
