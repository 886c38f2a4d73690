// The entry of the main program, from naming the application to the toolkit to the exit status:
// version, command line (the toolkit's argument list, without its start-at-login marker), data folder,
// the single-instance lock (asked for before the log is opened, as only its holder rotates the log),
// program log, crash output, Run, and the clean-quit marker of an orderly end. Runs once on the main
// thread.
#pragma once

#include <cstdio>
#include <string>

#include "app/run.h"

namespace vantrel::app {

struct EntryOptions {
  std::string program = "Vantrel";  // the name in the option list
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  RunOptions run;  // run.app (required) is also the application the entry names and asks for the arguments
};

// The exit status: 0 after an orderly end or a hand-over, 1 when the data folder or the log cannot be
// set up or Run failed, 2 on a bad option (0 after the option list was asked for).
int Main(const EntryOptions& options);

}  // namespace vantrel::app
