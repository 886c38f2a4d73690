#include "app/entry.h"

#include <utility>

#include "app/cli.h"
#include "app/config_schema.h"
#include "app/crash_output.h"
#include "base/fs.h"
#include "base/text.h"
#include "base/version.h"
#include "config/storage.h"
#include "platform/clean_quit.h"

namespace vantrel::app {
namespace {

int Fail(const EntryOptions& o, const base::Error& err) {
  std::fputs(base::Format("Vantrel: %v\n", {err}).c_str(), o.err);
  std::fflush(o.err);
  return 1;
}

}  // namespace

int Main(const EntryOptions& options) {
  gui::Application& app = *options.run.app;
  app.SetName("Vantrel");
  // The toolkit's version is the one set on it or, when none was, the executable's packaging version.
  if (std::string v = app.Version(); !v.empty()) {
    base::version::SetVersion(v);
  }
  const ParseOutcome parsed = ParseCommandLine(options.program, app.Args());
  if (parsed.action == ParseOutcome::Action::kExit) {
    std::fputs(parsed.stderr_text.c_str(), options.err);
    return parsed.status;
  }
  if (parsed.line.version) {
    std::fprintf(options.out, "%s\n", base::version::String().c_str());
    return 0;
  }
  // Like the version, the schema needs no data folder and no log.
  if (parsed.line.schema) {
    std::fprintf(options.out, "%s\n", ConfigSchema(options.run.kinds).c_str());
    return 0;
  }

  auto data_dir = config::AppDataDir();
  if (!data_dir.ok()) {
    return Fail(options, data_dir.error());
  }
  // Detached tasks may log until the process ends, so the level the logger reads lives as long.
  static base::LevelVar level;
  level.Set(base::Level::kInfo);
  // Only the instance that holds the single-instance lock may move a large "app.log" aside: a second
  // start would move the file that the running instance goes on writing. So the lock is asked for
  // before the log is opened; Run finds the answer given (a refused lock has handed the command line
  // over to the running instance).
  const bool holds_lock = app.RequestSingleInstanceLock();
  auto log =
      base::Init(*data_dir, &level, holds_lock ? base::LogRotation::kRotate : base::LogRotation::kKeep);
  if (!log.ok()) {
    return Fail(options, log.error());
  }
  (*log)->Info("starting", {{"version", base::version::String()}});
  app.SetVersion(base::version::Version());
  app.SetUserDataPath(*data_dir);
  InstallCrashOutput(*data_dir);

  const std::string logs_dir = base::JoinPath(*data_dir, "logs");
  RunOptions run = options.run;
  run.open_activity = run.open_activity || parsed.line.activity;
  // The marker is written as soon as a quit has stopped the runtime too: at the end of a Windows
  // session the process may not live to see Run return, and a log-off must not look like a crash.
  run.on_stopped = [logs_dir] { (void)platform::WriteCleanQuitMarker(logs_dir); };
  auto ended = Run(*log, &level, run);
  if (!ended.ok()) {
    (*log)->Error("run failed", {{"err", ended.error()}});
    return 1;
  }
  // Only the instance that held the lock may tell the supervisor it ended in order: a marker left by
  // a second instance would make a later crash of the running one look like a clean quit.
  if (*ended == RunEnd::kQuit) {
    (void)platform::WriteCleanQuitMarker(logs_dir);
  }
  (*log)->Info("bye");
  return 0;
}

}  // namespace vantrel::app
