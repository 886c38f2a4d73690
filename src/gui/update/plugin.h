// The GUI toolkit's updater plugin: owns the update flow (Updater), its window and the automatic checks,
// and offers the interactive check that the tray's item calls. Register it once, on the GUI thread,
// before the main loop runs (UseUpdater); it lives as long as the application that holds it.
//
// Threads: everything on the GUI thread, except that the automatic-check timer fires on the shared
// timer thread and only posts to the GUI thread. The application must outlive the plugin's background
// tasks (the process-wide application does); after its quit they post nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/log.h"
#include "base/timer.h"
#include "gui/app.h"
#include "gui/window.h"
#include "update/fetcher.h"
#include "update/updater.h"

namespace vantrel::gui::update {

// The flow itself is the update module's; this folder adds its window and its place in the toolkit.
using vantrel::update::Fetcher;
using vantrel::update::Updater;
using vantrel::update::UpdaterHost;
using vantrel::update::UpdaterSettings;

// The toolkit's defaults: a first check shortly after start (a build setting), then one a day.
inline constexpr std::chrono::hours kDefaultCheckInterval{24};
std::chrono::seconds DefaultFirstCheckDelay();

struct UpdaterOptions {
  std::chrono::steady_clock::duration check_interval = kDefaultCheckInterval;
  std::chrono::steady_clock::duration first_check_delay = DefaultFirstCheckDelay();
  bool automatic_checks = vantrel::update::SystemCanUpdate();
  std::string window_language = "zh";  // the window's texts are Chinese; no other language is offered
  std::string feed_url;                // the build setting when empty
  std::string public_key;              // the build setting when empty
  // The logger, asked at each use (the program logger may be handed over after registration). The
  // process-wide default when unset or when it gives null.
  std::function<std::shared_ptr<base::Logger>()> logger;
  // Runs on the GUI thread right before this process ends to let an installed update take over, after
  // the application's quit listeners.
  std::function<void()> before_restart;
  std::unique_ptr<Fetcher> fetcher;  // the system's when null
};

class UpdaterPlugin : public gui::Plugin,
                      public std::enable_shared_from_this<UpdaterPlugin>,
                      private UpdaterHost {
 public:
  static constexpr char kName[] = "updater";

  UpdaterPlugin(gui::Application& app, UpdaterOptions options);
  ~UpdaterPlugin() override;

  std::string Name() const override { return kName; }
  void OnReady(gui::Application& app) override;
  void OnQuit(gui::Application& app) override;

  // The interactive check: the window opens and shows the outcome. GUI thread.
  void CheckNow();

  Updater& updater() { return *updater_; }
  // The window while it is open, else null.
  gui::Window* window() { return win_ && !win_->IsDestroyed() ? win_.get() : nullptr; }

 private:
  // UpdaterHost.
  void Background(std::function<void()> fn) override;
  void Post(std::function<void()> fn) override;
  void ShowWindow() override;
  void Redraw() override;
  base::Status Restart(const std::string& exe_path) override;
  base::Logger& log() override;

  void AutomaticCheck();

  gui::Application& app_;
  UpdaterOptions opts_;
  std::unique_ptr<Fetcher> fetcher_;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<gui::Window> win_;
  base::Timer timer_;
  std::shared_ptr<base::Logger> last_logger_;  // keeps the logger handed out by log() alive
  bool restart_pending_ = false;
  std::atomic<bool> quitting_{false};  // read by background tasks before they post
};

// Makes the plugin with `options` and registers it with `app`. Error: the registration's.
base::Result<std::shared_ptr<UpdaterPlugin>> UseUpdater(gui::Application& app, UpdaterOptions options);

}  // namespace vantrel::gui::update
