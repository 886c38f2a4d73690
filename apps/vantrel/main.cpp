// Entry of the main program. The kinds of triggers and actions are registered before anything else
// runs; everything after that is the entry of src/app (app/entry.h).
#include <cstdio>
#include <string>
#include <vector>

#include "action/builtins.h"
#include "app/entry.h"
#include "gui/app.h"
#include "trigger/builtins.h"

namespace {

int Start() {
  vantrel::trigger::RegisterBuiltins();
  vantrel::action::RegisterBuiltins();
  const int status = vantrel::app::Main({});
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

}  // namespace

#ifdef _WIN32
// The toolkit reads the arguments from the process's command line (and drops its start-at-login marker).
int wmain(int /*argc*/, wchar_t** /*argv*/) { return Start(); }
#else
int main(int argc, char** argv) {
  vantrel::gui::Application::Get().SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  return Start();
}
#endif
