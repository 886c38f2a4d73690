#include "app/cli.h"

#include "base/text.h"

namespace vantrel::app {
namespace {

std::string Usage(const std::string& program) {
  return "Usage of " + program + ":\n  -version\n    \tprint version and exit\n";
}

// Go's strconv.ParseBool.
bool ParseBool(const std::string& s, bool& out) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) {
      out = true;
      return true;
    }
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) {
      out = false;
      return true;
    }
  }
  return false;
}

ParseOutcome Fail(const std::string& program, const std::string& message) {
  ParseOutcome out;
  out.action = ParseOutcome::Action::kExit;
  out.status = 2;
  out.stderr_text = message + "\n" + Usage(program);
  return out;
}

}  // namespace

ParseOutcome ParseCommandLine(const std::string& program, const std::vector<std::string>& args) {
  ParseOutcome out;
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '-') {
      break;  // the first non-option ends the options
    }
    std::string name = arg.substr(1);
    if (name[0] == '-') {
      name = name.substr(1);
      if (name.empty()) {
        break;  // "--" ends the options
      }
    }
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail(program, "bad flag syntax: " + arg);
    }
    std::string value;
    bool has_value = false;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    if (name == "version") {
      bool v = true;
      if (has_value && !ParseBool(value, v)) {
        return Fail(program, "invalid boolean value " + base::Quote(value) + " for -version: parse error");
      }
      out.line.version = v;
      continue;
    }
    if (name == "h" || name == "help") {
      out.action = ParseOutcome::Action::kExit;
      out.status = 0;
      out.stderr_text = Usage(program);
      return out;
    }
    return Fail(program, "flag provided but not defined: -" + name);
  }
  return out;
}

}  // namespace vantrel::app
