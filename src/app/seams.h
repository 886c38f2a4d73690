// The calls from the runtime into features that are wired in later: the update checker, the fullscreen
// watcher, the OSD pointer handling, the tray, the settings window and the clean-up of a legacy
// start-at-login entry. Until a feature is filled in here its call does nothing and logs nothing; the
// runtime calls every one of them at its place in the start-up order (run.cpp, runtime.cpp), so filling
// one in is a change of this file's bodies (seams.cpp) and of no caller.
//
// Threads: as stated per function; `rt` outlives every call.
#pragma once

#include <chrono>
#include <memory>

#include "base/context.h"
#include "config/config.h"
#include "gui/app.h"

namespace vantrel::app {

class Runtime;

// Run, on the GUI thread, after the single-instance lock and before the runtime record exists.
void RegisterUpdateChecker(gui::Application& app);

// Tells whether a fullscreen program is in front, polling in a task of its own between Start and Stop.
// The runtime owns it; IsFullscreen is called by the trigger threads (through the engine's probe) and
// must be a cheap read.
class FullscreenWatcher {
 public:
  virtual ~FullscreenWatcher() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsFullscreen() const = 0;
};
// Made when the runtime record is created; not started. The placeholder never reports fullscreen.
std::unique_ptr<FullscreenWatcher> NewFullscreenWatcher(std::chrono::milliseconds interval);

// GUI thread, in start, after the first apply: starts the OSD's pointer handling with the runtime's
// context (it ends when the context does).
void StartOSDPointer(Runtime& rt, const base::Context& ctx);

// GUI thread, at the end of start, in this order.
void BuildTray(Runtime& rt);
void BuildSettingsWindow(Runtime& rt);
void CleanUpLegacyAutoStart(Runtime& rt);

// Any thread, at the end of every apply: the tray's check items follow the configuration.
void SyncTrayChecks(Runtime& rt, const config::Config& cfg);

// Any thread: shows the settings window if it exists (its own Show posts to the GUI thread).
void ShowSettingsWindow(Runtime& rt);

// GUI thread, from the tray: the interactive update check.
void CheckForUpdates(Runtime& rt);

}  // namespace vantrel::app
