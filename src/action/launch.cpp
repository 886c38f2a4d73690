/*
 * Opens a file through the shell from a path and an argument string, and checks the path
 * beforehand. Validate goes from cheap to costly: presence, then form, then a look at the disk,
 * and the first check that fails decides the error. The descriptor's factory builds a new action
 * on each call, all of them around the same launcher pointer.
 */
#include "action/launch.h"

#include "action/params.h"
#include "base/fs.h"
#include "base/text.h"

namespace vantrel::action {
namespace {

class LaunchAction : public Action {
 public:
  explicit LaunchAction(platform::ShellLauncher* shell) : shell_(shell) {}
  base::Status Execute(const base::Context& /*ctx*/, const config::Params& params) override {
    return platform::OpenPathWithArgs(*shell_, GetString(params, "path"), GetString(params, "args"));
  }
  base::Status Validate(const config::Params& params) const override {
    const std::string path = GetString(params, "path");
    if (path.empty()) {
      return base::Error(R"(launch_application: missing param "path")", &kLaunchPathMissing);
    }
    // A bare "notepad.exe" stops here, before the disk is asked: 'n' is a letter, but no colon
    // follows it.
    if (!IsAbsoluteWindowsPath(path)) {
      return base::Error(base::Format("launch_application: path must be absolute: %q", {path}),
                         &kLaunchPathNotAbsolute);
    }
    auto info = base::Stat(path);
    if (!info.ok()) {
      // The cause stays reachable: a missing program is told to the user as such.
      return base::Error::WithCause(base::Format("launch_application: %q: %v", {path, info.error()}),
                                    info.error(), &kLaunchPathUnreachable);
    }
    if (info->is_dir) {
      return base::Error(base::Format("launch_application: %q is a directory, want executable", {path}),
                         &kLaunchPathIsFolder);
    }
    return {};
  }

 private:
  platform::ShellLauncher* const shell_;
};

}  // namespace

// Only the first two characters decide, and the size test keeps path[1] in range. "C:\x" passes by
// letter and colon, "\\srv" by its two backslashes, while "\x" and "/x" fail.
bool IsAbsoluteWindowsPath(std::string_view path) {
  if (path.size() < 2) {
    return false;
  }
  const char c = path[0];
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return (letter && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

std::shared_ptr<Action> NewLaunchAction(platform::ShellLauncher* shell) {
  return std::make_shared<LaunchAction>(shell);
}

Kind LaunchKind(platform::ShellLauncher* shell) {
  return {
      "launch_application",
      "启动程序",
      {{"path",
        "程序路径",
        "string",
        true,
        std::nullopt,
        {},
        {},
        "Windows 绝对路径，例如 C:\\Windows\\notepad.exe"},
       {"args", "启动参数", "string", false, config::ParamValue(""), {}, {}, "传给程序的命令行参数（可选）"}},
      [shell] { return NewLaunchAction(shell); }};
}

}  // namespace vantrel::action
