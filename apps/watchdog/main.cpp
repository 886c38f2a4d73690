// watchdog.exe: the supervisor of Vantrel.exe. With "-supervise" it keeps the main program running;
// without it, it only watches the main program come and go. A GUI-subsystem program without windows:
// nothing it prints is seen, so everything worth knowing goes to "watchdog.log".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "options.h"
#include "supervisor.h"
#include "text.h"
#include "watcher.h"
#include "win/system_win32.h"

int wmain(int argc, wchar_t** argv) {
  using namespace vantrel::watchdog;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.options) {
    std::fputs(parsed.message.c_str(), stderr);
    return parsed.exit_code;
  }

  Win32System sys;
  const std::string log_dir = ResolveLogDir(sys);
  const std::string log_path = JoinPath(log_dir, kLogFileName);
  RotateLog(sys, log_path);
  if (!parsed.options->supervise) {
    RunWatcher(sys, log_path);
    return 0;
  }
  RunSupervisor(sys, log_dir, log_path, parsed.options->app);
  return 0;
}
