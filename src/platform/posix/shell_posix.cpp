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

}  // namespace

namespace sys {

long long ShellOpen(const std::string& path, const std::string& args) {
  if (!base::Exists(path)) {
    return 2;  // what the shell answers for a missing file
  }
  std::lock_guard<std::mutex> lock(g_mu);
  Requests().push_back({path, args});
  return 42;
}

}  // namespace sys

std::vector<ShellOpenRequest> ShellOpenRequests() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Requests();
}

}  // namespace vantrel::platform
