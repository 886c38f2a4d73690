// The main program's command line: Go-style boolean options ("-version", "--version", "-version=true"),
// "-h"/"-help" for the option list, an error for anything else. Parsing stops at the first argument that
// is not an option; the rest is ignored. Pure function; called on the main thread for the program's own
// command line and on the GUI thread for the one a second start hands over.
//
//   -version    print the version and exit
//   -activity   open the settings window on its activity page (also in the running program, when it is
//               started a second time with it)
//   -schema     print the JSON Schema of "config.json" and exit
#pragma once

#include <string>
#include <vector>

namespace vantrel::app {

struct CommandLine {
  bool version = false;
  bool activity = false;
  bool schema = false;
};

struct ParseOutcome {
  enum class Action { kRun, kExit };
  Action action = Action::kRun;
  int status = 0;           // exit status when action is kExit: 0 after help, 2 after an error
  std::string stderr_text;  // what to print on standard error (error line and option list)
  CommandLine line;
};

// `program` is the name shown in the option list; `args` are the arguments after the program name.
ParseOutcome ParseCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace vantrel::app
