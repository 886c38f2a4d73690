/*
 * Runs a table of argument lists through ParseCommandLine and compares the action, exit status,
 * parsed flags and error text of each outcome with its row.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

using Action = ParseOutcome::Action;

// Compared byte for byte, tabs and newlines included. The help rows expect this text alone with
// status 0; the error rows expect it after a one-line message, with status 2.
const char kUsage[] =
    "Usage of Vantrel.exe:\n  -activity\n    \topen the settings window on its activity page\n"
    "  -schema\n    \tprint the JSON Schema of config.json and exit\n"
    "  -version\n    \tprint version and exit\n";

TEST(CommandLineTest, Table) {
  // Rows are filled by position, and the two defaulted fields at the end may be left off. A row
  // that expects schema must therefore spell out activity as well: the "-schema" row ends in
  // false, true.
  const struct {
    std::vector<std::string> args;
    Action action;
    int status;
    bool version;
    std::string err;
    bool activity = false;
    bool schema = false;
  } cases[] = {
      {{}, Action::kRun, 0, false, ""},
      {{"-activity"}, Action::kRun, 0, false, "", true},
      {{"--activity=false", "-version"}, Action::kRun, 0, true, "", false},
      {{"-activity=2"},
       Action::kExit,
       2,
       false,
       std::string("invalid boolean value \"2\" for -activity: parse error\n") + kUsage},
      {{"-version"}, Action::kRun, 0, true, ""},
      {{"-schema"}, Action::kRun, 0, false, "", false, true},
      {{"--schema=false"}, Action::kRun, 0, false, "", false, false},
      {{"--version"}, Action::kRun, 0, true, ""},
      {{"-version=true"}, Action::kRun, 0, true, ""},
      {{"--version=false"}, Action::kRun, 0, false, ""},
      {{"stray", "-bogus"}, Action::kRun, 0, false, ""},  // options end at the first other argument
      {{"--", "-bogus"}, Action::kRun, 0, false, ""},
      {{"-h"}, Action::kExit, 0, false, kUsage},
      {{"--help"}, Action::kExit, 0, false, kUsage},
      {{"-bogus"}, Action::kExit, 2, false, std::string("flag provided but not defined: -bogus\n") + kUsage},
      {{"-version=maybe"},
       Action::kExit,
       2,
       false,
       std::string("invalid boolean value \"maybe\" for -version: parse error\n") + kUsage},
      {{"---version"}, Action::kExit, 2, false, std::string("bad flag syntax: ---version\n") + kUsage},
  };
  // The expectations do not stop the loop, so one run reports every failing row. The label is the
  // first argument only: the row with "--activity=false" and "-version" shows up under
  // "--activity=false".
  for (const auto& c : cases) {
    const ParseOutcome out = ParseCommandLine("Vantrel.exe", c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(out.action, c.action) << label;
    EXPECT_EQ(out.status, c.status) << label;
    EXPECT_EQ(out.line.version, c.version) << label;
    EXPECT_EQ(out.line.activity, c.activity) << label;
    EXPECT_EQ(out.line.schema, c.schema) << label;
    EXPECT_EQ(out.stderr_text, c.err) << label;
  }
}

}  // namespace
}  // namespace vantrel::app
