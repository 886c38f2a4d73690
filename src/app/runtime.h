// The runtime record: what ties the configuration, the rule engine and the running triggers together
// for the life of the first instance. One per process, made by Run (run.h) and shared with the
// toolkit's listeners.
//
// Threads: Start runs once on the GUI thread when the toolkit is ready; ApplyConfig may be called from
// any thread (the watcher's reload, the GUI thread) and is serialised as a whole, so that after the
// last apply the published snapshot and the running triggers belong to the same configuration; Stop
// may be called any number of times from any thread and its body runs once; CurrentConfig and
// ShowSettings from any thread.
//
// Locks, in the only order they are taken: apply_mu_ (a whole apply) → trig_mu_ (the trigger map, held
// across trigger Start and Stop, which take the triggers' own locks) ; cfg_mu_ is held only for the
// assignment or the copy of cfg_ and never while another lock is taken.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "action/brightness_queue.h"
#include "action/registry.h"
#include "action/toast.h"
#include "base/context.h"
#include "base/log.h"
#include "base/task.h"
#include "config/config.h"
#include "config/problem.h"
#include "gui/app.h"
#include "osd/capsule.h"
#include "platform/audio.h"
#include "platform/brightness.h"
#include "platform/fullscreen.h"
#include "platform/shell.h"
#include "rule/activity.h"
#include "rule/activity_recorder.h"
#include "rule/engine.h"
#include "rule/kinds.h"
#include "trigger/registry.h"
#include "trigger/trigger.h"

namespace vantrel::settings {
class Window;
}  // namespace vantrel::settings

namespace vantrel::app {

class OsdPointer;
class TrayMenu;

// The configuration file is looked at when its folder tells of a change; this often only when the
// folder cannot be watched (config::FolderTicker).
inline constexpr std::chrono::seconds kWatchInterval{1};

// The services the runtime works with, all required and outliving the runtime: the program's
// composition root gives its own (Program::runtime_services), a test its own.
struct RuntimeServices {
  const trigger::Registry* triggers = nullptr;
  const action::Registry* actions = nullptr;
  osd::Capsule* capsule = nullptr;
  platform::Audio* audio = nullptr;
  platform::BrightnessController* brightness = nullptr;
  action::BrightnessQueue* brightness_queue = nullptr;
  action::Toasts* toasts = nullptr;          // switched on and off by the configuration
  platform::ShellLauncher* shell = nullptr;  // opens the configuration file and folder for the user
};

struct RuntimeOptions {
  gui::Application* app = nullptr;  // required
  std::string app_dir;              // the data folder (empty when it cannot be resolved)
  std::string cfg_path;             // "config.json" in it
  std::chrono::steady_clock::duration watch_interval = kWatchInterval;
  RuntimeServices services;
};

// The enabled rules whose trigger could not be made or started, by rule id, with the reason (every rule
// of a trigger key that failed).
using TriggerFailures = std::map<std::string, base::Error>;

// The notification that tells the user their configuration file could not be used: which file, where
// and why, and what the program does instead (at start: set aside to `backup` and the defaults used;
// while running: the rules in use stay).
gui::Notification ConfigProblemNotice(const std::string& path, const config::ReadProblem& problem,
                                      const std::string& backup, bool at_start);

class Runtime {
 public:
  // `level` must outlive the runtime.
  Runtime(std::shared_ptr<base::Logger> log, base::LevelVar* level, RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void Start();
  void ApplyConfig(const config::Config& cfg);
  // The quit steps: cancels the context, stops the watchers and the triggers, waits for the rule runs
  // and the brightness worker, then writes the gamma ramp back if the program dimmed it.
  void Stop();
  // The configuration applied last; null before the first apply.
  std::shared_ptr<const config::Config> CurrentConfig() const;
  void ShowSettings();
  // Opens the settings window on its activity page.
  void ShowActivity();
  // What is wrong with the configuration file, in the words of the notification that said so; empty
  // once a readable version has been applied.
  std::string ConfigProblem() const;
  // The triggers that failed at the last apply; empty when every wanted trigger runs.
  TriggerFailures trigger_failures() const;
  // Sets the program's log level from a configuration's "log_level" text.
  void SetLogLevel(const std::string& text);

  // The tray and the settings window: made on the GUI thread at the end of start, owned by the runtime,
  // reached from any thread afterwards (null before, or when making them failed).
  TrayMenu* tray() const { return tray_.load().get(); }
  void SetTray(std::unique_ptr<TrayMenu> tray);
  settings::Window* SettingsWindow() const { return settings_.load().get(); }
  void SetSettingsWindow(std::unique_ptr<settings::Window> window);

  rule::Engine& engine() { return *engine_; }
  const RuntimeServices& services() const { return services_; }
  rule::Kinds kinds() const { return {services_.triggers, services_.actions}; }
  // What the program did lately, for the settings window's activity page.
  rule::ActivityLog& activity() { return activity_; }
  gui::Application& application() { return app_; }
  const std::shared_ptr<base::Logger>& logger() const { return log_; }
  const std::string& AppDir() const { return app_dir_; }
  const std::string& CfgPath() const { return cfg_path_; }
  const base::Context& context() const { return ctx_; }

 private:
  // The watcher's callback.
  void Reload();
  // An apply; `note` writes the activity line even when the configuration equals the one applied last.
  void Apply(const config::Config& cfg, bool note);
  // Shows the notice that a rule could not complete (from the rule's run thread).
  void TellFailure(const rule::FailureNotice& n);
  // Shows a configuration problem and keeps it for ConfigProblem. `file_left`: the file still holds the
  // unusable text, and the settings window must not save over it until a readable version is applied.
  void Tell(const gui::Notification& n, bool file_left);
  // Brings the running triggers in line with the enabled rules of `snap`; the number running now. A
  // trigger that cannot be made or started is a problem of the rules that want it: they go to `failed`.
  int RestartTriggers(const rule::Snapshot& snap, TriggerFailures& failed);

  const std::shared_ptr<base::Logger> log_;
  base::LevelVar* const level_;
  gui::Application& app_;
  const std::string app_dir_;
  const std::string cfg_path_;
  const std::chrono::steady_clock::duration watch_interval_;
  const RuntimeServices services_;
  base::Context ctx_;
  base::Context::CancelFunc cancel_;
  // Made before the engine, which tells the recorder about every event and run until it is gone.
  rule::ActivityLog activity_;
  rule::ActivityRecorder recorder_;
  std::unique_ptr<rule::Engine> engine_;
  platform::FullscreenProbe fullscreen_;
  std::unique_ptr<OsdPointer> osd_pointer_;  // the capsule's pointer handling, from start to stop
  base::GuardedThread watcher_;

  std::mutex apply_mu_;
  std::mutex trig_mu_;  // guards triggers_
  std::map<std::string, std::unique_ptr<trigger::Trigger>> triggers_;
  mutable std::mutex cfg_mu_;  // guards cfg_, config_problem_ and trigger_failures_
  std::shared_ptr<const config::Config> cfg_;
  std::string config_problem_;
  TriggerFailures trigger_failures_;
  std::once_flag stop_once_;
  // Each set once on the GUI thread and never replaced, so the pointers handed out stay valid for the
  // runtime's life.
  std::atomic<std::shared_ptr<TrayMenu>> tray_;
  std::atomic<std::shared_ptr<settings::Window>> settings_;
};

}  // namespace vantrel::app
