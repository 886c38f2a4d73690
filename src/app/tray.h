// The tray icon and its menu (engine switch, start at login, settings, update check, the configuration
// file and its folder, version, quit), and the clean-up of a start-at-login entry left by older
// versions. Built on the GUI thread at the end of start; the menu's handlers run there too. Sync may be
// called from any thread (it only sets check marks).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "gui/autostart.h"
#include "gui/menu.h"
#include "gui/tray.h"

namespace vantrel::app {

class Runtime;

// The name of the value older versions wrote under the user's Run key.
inline constexpr const char* kLegacyAutoStartValue = "Vantrel";

// What MigrateLegacyAutoStart removed: the old value's data, so that it can be written back when the
// new entry cannot be made.
struct LegacyAutoStart {
  bool removed = false;
  std::string data;
};

// Removes the legacy value when it exists and is not the toolkit's own entry (which carries the
// opened-at-login marker). Errors: "query legacy autostart value: %w", "delete legacy autostart value: %w".
base::Result<LegacyAutoStart> MigrateLegacyAutoStart(gui::RunKey& key);

class TrayMenu {
 public:
  // Builds the icon and menu for `cfg`. On failure: an error record, an error dialog, and a posted quit.
  static std::unique_ptr<TrayMenu> Make(Runtime& rt, const config::Config& cfg);

  // Check marks follow the configuration and the start-at-login state. Any thread.
  void Sync(const config::Config& cfg);
  void SetAutoStartChecked(bool on);

  // The handlers (GUI thread); public for tests.
  void ToggleEnabled(bool on);
  void ToggleAutoStart(bool on);
  void OpenConfigFile();
  void OpenConfigDir();
  // "logs/app.log" of the data folder, in the program the shell gives it (Notepad without one).
  void OpenLog();

 private:
  explicit TrayMenu(Runtime& rt) : rt_(rt) {}
  // A command that failed: a WARN record `record` with the error, and a dialog with `text`.
  void Failed(std::string_view record, const base::Error& err, const std::string& text);

  Runtime& rt_;
  std::shared_ptr<gui::Tray> tray_;
  std::shared_ptr<gui::MenuItem> enabled_;
  std::shared_ptr<gui::MenuItem> auto_start_;
};

// The tray icon's tooltip: the program's name and whether the rule engine runs.
std::string TrayTooltip(bool engine_on);

// Opens `path` for the user, a document in Notepad where no program is associated with its type; a
// failure is logged and shown in a dialog that names `what` ("配置文件"). GUI thread.
void OpenForUser(Runtime& rt, const std::string& path, std::string_view what);

// The legacy clean-up at the end of start (GUI thread).
void MigrateAutoStart(Runtime& rt, gui::RunKey& key, TrayMenu* tray);

}  // namespace vantrel::app
