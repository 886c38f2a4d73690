#include "files.h"

#include "text.h"

namespace vantrel::watchdog {

namespace {
constexpr char kAppFolder[] = "Vantrel";
}

std::string ResolveLogDir(System& sys) {
  const std::string dir = JoinPath(JoinPath(sys.GetEnv("LOCALAPPDATA"), kAppFolder), "logs");
  return sys.CreateDirectories(dir) ? dir : ".";
}

std::string ResolveMarkerDir(System& sys, const std::string& app_path, const std::string& log_dir) {
  const std::string app_dir = DirName(app_path);
  if (sys.FileExists(JoinPath(app_dir, "config.json"))) {
    return JoinPath(app_dir, "logs");
  }
  for (const char* var : {"LOCALAPPDATA", "APPDATA"}) {
    const std::string base = sys.GetEnv(var);
    if (!base.empty()) {
      return JoinPath(JoinPath(base, kAppFolder), "logs");
    }
  }
  return log_dir;
}

void RotateLog(System& sys, const std::string& log_path) {
  const auto size = sys.FileSize(log_path);
  if (size && *size > kMaxLogSize) {
    sys.RenameReplace(log_path, log_path + ".old");
  }
}

}  // namespace vantrel::watchdog
