/*
 * Opens paths through a ShellLauncher and turns its numeric answers into statuses. Requests pass
 * through OpenPathWithArgs, which checks the texts first and attaches an error kind to a failure.
 * OpenDocument uses that kind to decide on Notepad, and DescribeOpenFailure to pick its words.
 * RecordingShellLauncher answers with the same codes, so these paths also run without a shell.
 */
#include "platform/shell.h"

#include "base/fs.h"
#include "base/text.h"

namespace vantrel::platform {
namespace {

// A NUL would end the text early in a call that takes C strings, as ShellExecuteW does. The error
// names `path` even when `text` is the arguments.
base::Status CheckText(const std::string& path, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    return base::Error::Wrap(base::Format("shell execute %q", {path}),
                             base::Error("invalid argument: text contains a NUL character"));
  }
  return {};
}

// SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED, SE_ERR_ASSOCINCOMPLETE, SE_ERR_NOASSOC, and 0 (out of
// memory or resources).
const base::ErrorKind* KindOf(long long code) {
  switch (code) {
    case 2:
    case 3:
      return &kShellNotFound;
    case 5:
      return &kShellAccessDenied;
    case 27:
    case 31:
      return &kShellNoAssociation;
    default:
      return nullptr;
  }
}

}  // namespace

base::Status OpenPathWithArgs(ShellLauncher& shell, const std::string& path, const std::string& args) {
  VT_TRY(CheckText(path, path));
  if (!args.empty()) {
    VT_TRY(CheckText(path, args));
  }
  const long long code = shell.Open(path, args);
  // A code that KindOf does not know still fails, only without a kind.
  if (code <= 32) {
    return base::Error(base::Format("shell execute %q failed: code %d", {path, code}), KindOf(code));
  }
  return {};
}

base::Status OpenPath(ShellLauncher& shell, const std::string& path) {
  return OpenPathWithArgs(shell, path, "");
}

base::Status OpenDocument(ShellLauncher& shell, const std::string& path) {
  base::Status st = OpenPath(shell, path);
  // Other failures, such as a missing file, go back unchanged, since Notepad could not help there.
  if (st.ok() || !st.error().Is(kShellNoAssociation)) {
    return st;
  }
  // Notepad ships with every Windows; the path is quoted for names with spaces (a Windows path holds no
  // quote character, and CheckText refuses NUL).
  return OpenPathWithArgs(shell, "notepad.exe", "\"" + path + "\"");
}

std::string DescribeOpenFailure(const base::Error& err) {
  if (err.Is(kShellNotFound)) {
    return "找不到该文件";
  }
  if (err.Is(kShellAccessDenied)) {
    return "没有打开它的权限";
  }
  if (err.Is(kShellNoAssociation)) {
    return "没有能打开它的程序";
  }
  return err.message();
}

long long RecordingShellLauncher::Open(const std::string& path, const std::string& args) {
  const bool bare = path.find_first_of("/\\") == std::string::npos;
  if (!bare && !base::Exists(path)) {
    return 2;  // what the shell answers for a missing file
  }
  // Locked only after the file check, so no disk access happens under the mutex.
  std::lock_guard<std::mutex> lock(mu_);
  const std::string& ext = unassociated_;
  // An empty extension would match every path, and the size test keeps the subtraction from
  // wrapping. The comparison is case-sensitive.
  if (!ext.empty() && path.size() >= ext.size() &&
      path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
    return 31;  // SE_ERR_NOASSOC
  }
  requests_.push_back({path, args});
  return 42;
}

std::vector<ShellOpenRequest> RecordingShellLauncher::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void RecordingShellLauncher::SetUnassociatedExtension(std::string ext) {
  std::lock_guard<std::mutex> lock(mu_);
  unassociated_ = std::move(ext);
}

}  // namespace vantrel::platform
