// The settings window: one per program, made at start and opened from the tray and when a second
// launch hands its command line over. Owns its working state (WindowState) and the toolkit window while
// it is open. Show may be called from any thread; everything else runs on the GUI thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "gui/app.h"
#include "gui/ui.h"
#include "gui/window.h"
#include "settings/state.h"

namespace vantrel::settings {

class Window {
 public:
  // `app` outlives the window; its GUI thread runs the window.
  Window(gui::Application& app, Options opts);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window, or brings it forward with its edits intact. Any thread: posted to the GUI thread.
  void Show();
  // Opens the window or brings it forward, then turns to `page` (kRulesPage, ...). GUI thread.
  void ShowPage(int page);
  // The activity log has changed: an open window on the activity page draws it again. GUI thread.
  void ActivityChanged();
  // The runtime applied a configuration (from the file, the tray or our own save). GUI thread.
  void ConfigApplied(const config::Config& applied);
  // The configuration file holds text the program cannot use; `text` says where and why. GUI thread.
  void ConfigProblem(const std::string& text);
  // The start set the unusable file aside to `backup`; `text` is what the user was told. GUI thread.
  void ConfigSetAside(const std::string& text, const std::string& backup);
  // The triggers that could not be made or started at the last apply, by rule id. GUI thread.
  void TriggersFailed(const std::map<std::string, base::Error>& failures);
  // The theme of the program changed. GUI thread.
  void SetDark(bool dark);

  WindowState& state() { return state_; }
  // The open toolkit window, null while closed.
  gui::Window* window() { return win_.get(); }

 private:
  void ShowOnMain();

  WindowState state_;
  gui::ScrollState scroll_;
  std::unique_ptr<gui::Window> win_;
  gui::Application& app_;
  bool dark_ = false;
  // Kept alive for the callbacks posted to the GUI thread.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The toolkit options of the settings window, which keeps its place and size in `geometry_dir`.
gui::WindowOptions SettingsWindowOptions(std::string geometry_dir);

}  // namespace vantrel::settings
