// Run: the whole life of the first instance after the log is open, in the program's start-up order:
// crash guard and heartbeat, single-instance lock (or hand-over; the entry has asked for it already,
// and the toolkit gives the same answer again), update checker, runtime record,
// the toolkit's listeners, the supervisor, and the toolkit's main loop until the user quits. Called
// once by the entry on the main thread, which becomes the GUI thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/runtime.h"
#include "base/error.h"
#include "base/log.h"
#include "gui/app.h"
#include "platform/system_ports.h"

namespace vantrel::app {

// How Run ended without an error.
enum class RunEnd {
  kQuit,        // this process held the lock and the application quit in order
  kHandedOver,  // another instance runs; this one handed its command line over
};

struct RunOptions {
  gui::Application* app = nullptr;  // the program's application; required
  std::chrono::steady_clock::duration watch_interval = kWatchInterval;
  std::string exe_dir;         // where to look for the supervisor; the executable's folder when empty
  bool open_activity = false;  // the command line asked for the activity page (cli.h)
  // Called on the GUI thread with the runtime record right after it is made (tests).
  std::function<void(const std::shared_ptr<Runtime>&)> on_runtime;
  // Called on the GUI thread when a quit has stopped the runtime, before the main loop ends. When
  // Windows ends the session the process may be ended right after that, before Run returns.
  std::function<void()> on_stopped;
  ProgramKinds kinds;  // the built-in kinds unless a test gives stand-ins
  // Makes the system adapters the program owns: this build's own unless a test gives stand-ins. Called
  // once, after the single-instance lock was taken.
  std::function<platform::SystemPorts()> system = &platform::NewSystemPorts;
};

// `level` must outlive the process's use of the logger. Error: only when the main loop ends with one.
base::Result<RunEnd> Run(const std::shared_ptr<base::Logger>& log, base::LevelVar* level,
                         const RunOptions& options = {});

}  // namespace vantrel::app
