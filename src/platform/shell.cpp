#include "platform/shell.h"

#include "base/text.h"
#include "platform/process_sys.h"

namespace vantrel::platform {
namespace {

base::Status CheckText(const std::string& path, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    return base::Error::Wrap(base::Format("shell execute %q", {path}),
                             base::Error("invalid argument: text contains a NUL character"));
  }
  return {};
}

}  // namespace

base::Status OpenPathWithArgs(const std::string& path, const std::string& args) {
  VT_TRY(CheckText(path, path));
  if (!args.empty()) {
    VT_TRY(CheckText(path, args));
  }
  const long long code = sys::ShellOpen(path, args);
  if (code <= 32) {
    return base::Error(base::Format("shell execute %q failed: code %d", {path, code}));
  }
  return {};
}

base::Status OpenPath(const std::string& path) { return OpenPathWithArgs(path, ""); }

}  // namespace vantrel::platform
