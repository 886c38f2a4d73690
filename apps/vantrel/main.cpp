// Entry of the main program: everything after the command line is the entry of src/app (app/entry.h),
// whose Run builds the program's services (app/program.h).
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry.h"
#include "gui/app.h"

namespace {

int Start() {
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
