// Entry of the main program: names the application, settles the version and reads the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli.h"
#include "base/version.h"
#include "gui/app.h"

#ifdef _WIN32
#include "base/utf.h"
#endif

namespace {

int Main(const std::string& program, const std::vector<std::string>& args) {
  using vantrel::app::ParseOutcome;
  // The toolkit's version is the one set on it or, when none was, the executable's packaging version.
  vantrel::gui::Application& application = vantrel::gui::Application::Get();
  application.SetName("Vantrel");
  if (std::string v = application.Version(); !v.empty()) {
    vantrel::base::version::SetVersion(v);
  }
  const ParseOutcome parsed = vantrel::app::ParseCommandLine(program, args);
  if (parsed.action == ParseOutcome::Action::kExit) {
    std::fputs(parsed.stderr_text.c_str(), stderr);
    return parsed.status;
  }
  if (parsed.line.version) {
    std::printf("%s\n", vantrel::base::version::String().c_str());
    return 0;
  }
  std::fputs("Vantrel: the application runtime is not part of this build yet\n", stderr);
  return 1;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(vantrel::base::Narrow(argv[i]));
  }
  const int status = Main(argc > 0 ? vantrel::base::Narrow(argv[0]) : "Vantrel.exe", args);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
#else
int main(int argc, char** argv) {
  return Main(argc > 0 ? argv[0] : "Vantrel", std::vector<std::string>(argv + 1, argv + argc));
}
#endif
