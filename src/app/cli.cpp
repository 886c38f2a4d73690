/*
 * Walks the arguments once, strips one or two dashes, splits off an optional "=value" and looks
 * the name up in a table of boolean options. Help and errors end the walk at once with an exit
 * outcome; otherwise the flags gathered so far are returned for a normal run.
 */
#include "app/cli.h"

#include <optional>

#include "base/text.h"

namespace vantrel::app {
namespace {

// Ties an option's name to the CommandLine member it sets, so a new row in the table is enough for
// both parsing and the option list.
struct BoolOption {
  const char* name;
  const char* help;
  bool CommandLine::*field;
};

// In the order of the option list.
constexpr BoolOption kOptions[] = {
    {"activity", "open the settings window on its activity page", &CommandLine::activity},
    {"schema", "print the JSON Schema of config.json and exit", &CommandLine::schema},
    {"version", "print version and exit", &CommandLine::version},
};

std::string Usage(const std::string& program) {
  std::string out = "Usage of " + program + ":\n";
  for (const BoolOption& o : kOptions) {
    out += std::string("  -") + o.name + "\n    \t" + o.help + "\n";
  }
  return out;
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
    // A lone "-" is too short to be an option and also stops the parsing.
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
    // Catches what is left after one or two dashes are removed, such as "---version" or "-=true".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail(program, "bad flag syntax: " + arg);
    }
    std::string value;
    bool has_value = false;
    // Splits at the first '=' only, so "-version=a=b" gives the value "a=b", which then has to
    // parse as a boolean.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    const BoolOption* option = nullptr;
    for (const BoolOption& o : kOptions) {
      option = name == o.name ? &o : option;
    }
    if (option != nullptr) {
      // A bare option means true, while "-version=false" turns it off. When an option is repeated,
      // the last one wins.
      const std::optional<bool> v = has_value ? base::ParseBool(value) : true;
      if (!v) {
        return Fail(program,
                    "invalid boolean value " + base::Quote(value) + " for -" + name + ": parse error");
      }
      out.line.*option->field = *v;
      continue;
    }
    // Looked up after the table, and any value is ignored: "-h=false" still prints the help.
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
