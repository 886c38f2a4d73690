// POSIX side of the crash guard and the heartbeat, for the native build. There are no exception hooks
// here: a native crash leaves no record.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/process_sys.h"

namespace vantrel::platform::sys {

std::int64_t ProcessId() { return static_cast<std::int64_t>(getpid()); }

NativePath ToNativePath(const std::string& path) { return path; }

void ReserveHandlerStack() {}

void AppendWhole(const NativePath& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
}

bool InstallExceptionHooks() { return false; }

std::uint64_t WorkingSetBytes() {
  // The second field of statm is the resident set in pages.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) {
    return 0;
  }
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const int got = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  if (got != 2 || page <= 0) {
    return 0;
  }
  return resident * static_cast<std::uint64_t>(page);
}

}  // namespace vantrel::platform::sys
