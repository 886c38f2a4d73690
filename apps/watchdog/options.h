// The command line of watchdog.exe: "-supervise" and "-app <path>" in the usual single-dash syntax
// ("-app=path", "--app path", "-supervise=false" work too). Parsing stops at the first argument that is
// not an option, or after "--"; what follows is ignored. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::watchdog {

struct Options {
  bool supervise = false;
  std::string app;  // empty: "Vantrel.exe" beside watchdog.exe
};

struct ParsedOptions {
  std::optional<Options> options;  // set when the program should run
  int exit_code = 0;               // otherwise: 0 after -h/-help, 2 after an error
  std::string message;             // what to print on standard error before ending (error and usage)
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The option list printed after an error and for -h.
std::string UsageText();

}  // namespace vantrel::watchdog
