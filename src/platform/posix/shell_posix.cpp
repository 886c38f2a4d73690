// Native stand-in for the shell launch: requests are recorded for tests, nothing is run.
#include <mutex>

#include "base/fs.h"
#include "platform/process_sys.h"
#include "platform/shell.h"

namespace vantrel::platform {
namespace {

std::mutex g_mu;
std::vector<ShellOpenRequest>& Requests() {
  static auto* const r = new std::vector<ShellOpenRequest>();
  return *r;
}

std::string& Unassociated() {
  static auto* const ext = new std::string();
  return *ext;
}

}  // namespace

namespace sys {

long long ShellOpen(const std::string& path, const std::string& args) {
  const bool bare = path.find_first_of("/\\") == std::string::npos;
  if (!bare && !base::Exists(path)) {
    return 2;  // what the shell answers for a missing file
  }
  std::lock_guard<std::mutex> lock(g_mu);
  const std::string& ext = Unassociated();
  if (!ext.empty() && path.size() >= ext.size() &&
      path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
    return 31;  // SE_ERR_NOASSOC
  }
  Requests().push_back({path, args});
  return 42;
}

}  // namespace sys

std::vector<ShellOpenRequest> ShellOpenRequests() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Requests();
}

void SetUnassociatedExtension(const std::string& ext) {
  std::lock_guard<std::mutex> lock(g_mu);
  Unassociated() = ext;
}

}  // namespace vantrel::platform
