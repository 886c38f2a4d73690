// Entry of the main program: everything after the command line is the entry of src/app (app/entry.h),
// whose Run builds the program's services (app/program.h).
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry.h"
#include "gui/app.h"

namespace {

int Start(vantrel::gui::Application& app) {
  vantrel::app::EntryOptions options;
  options.run.app = &app;
  const int status = vantrel::app::Main(options);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// The program's application is never destroyed: work still winding down on other threads while the
// process exits may post to it.
vantrel::gui::Application& NewApplication() { return *new vantrel::gui::Application(); }

}  // namespace

#ifdef _WIN32
// The toolkit reads the arguments from the process's command line (and drops its start-at-login marker).
int wmain(int /*argc*/, wchar_t** /*argv*/) { return Start(NewApplication()); }
#else
int main(int argc, char** argv) {
  vantrel::gui::Application& app = NewApplication();
  app.SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  return Start(app);
}
#endif
