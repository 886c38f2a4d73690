#include "options.h"

namespace vantrel::watchdog {

namespace {

std::optional<bool> ParseBool(const std::string& v) {
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (v == t) {
      return true;
    }
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (v == f) {
      return false;
    }
  }
  return std::nullopt;
}

ParsedOptions Fail(const std::string& why) { return {std::nullopt, 2, why + "\n" + UsageText()}; }

}  // namespace

std::string UsageText() {
  return "Usage of watchdog.exe:\n"
         "  -app string\n"
         "    \t监督模式下被监督的 exe 路径（默认：watchdog 同目录的 Vantrel.exe）\n"
         "  -supervise\n"
         "    \t监督模式：拉起并监督 Vantrel.exe，异常退出自动重启\n";
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  Options opts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      break;  // first non-option
    }
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {
        break;  // "--" ends the options
      }
      dashes = 2;
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail("bad flag syntax: " + arg);
    }
    std::optional<std::string> value;
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "supervise") {
      if (!value) {
        opts.supervise = true;
      } else if (auto b = ParseBool(*value)) {
        opts.supervise = *b;
      } else {
        return Fail("invalid boolean value \"" + *value + "\" for -supervise: parse error");
      }
    } else if (name == "app") {
      if (!value) {
        if (i + 1 >= args.size()) {
          return Fail("flag needs an argument: -app");
        }
        value = args[++i];
      }
      opts.app = *value;
    } else if (name == "h" || name == "help") {
      return {std::nullopt, 0, UsageText()};
    } else {
      return Fail("flag provided but not defined: -" + name);
    }
  }
  return {opts, 0, ""};
}

}  // namespace vantrel::watchdog
