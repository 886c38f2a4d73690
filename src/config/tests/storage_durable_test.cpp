// Save against failures that only the system calls after the last write report. Natively this
// executable's own fsync and close take the place of the C library's (the dynamic linker prefers the
// executable's definitions) and fail, when armed, for the temporary file of a Save.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "base/fs.h"
#include "config/storage.h"

namespace {

std::atomic<int> g_fsync_errno{0};
std::atomic<int> g_close_errno{0};

// Whether `fd` is open on a "config-*.tmp" file.
bool IsConfigTemp(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) {
    return false;
  }
  const std::string name = std::filesystem::path(std::string(target, static_cast<std::size_t>(n))).filename();
  return name.rfind("config-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  if (const int e = g_fsync_errno.load(); e != 0 && IsConfigTemp(fd)) {
    errno = e;
    return -1;
  }
  return real(fd);
}

extern "C" int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  if (const int e = g_close_errno.load(); e != 0 && IsConfigTemp(fd)) {
    real(fd);  // as on Linux, the descriptor is released even when close reports an error
    errno = e;
    return -1;
  }
  return real(fd);
}

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;

TEST(ConfigSaveDurable, FailureAfterTheLastWriteKeepsTheOldFile) {
  struct Case {
    std::atomic<int>* arm;
    const char* want;  // start of the error message
  };
  for (const Case& c :
       {Case{&g_fsync_errno, "write temp: sync "}, Case{&g_close_errno, "close temp: close "}}) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("vantrel-durable-" + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string path = (dir / "config.json").string();
    ASSERT_TRUE(base::WriteFile(path, "old").ok());

    c.arm->store(EIO);
    const base::Status saved = Save(path, Default());
    c.arm->store(0);

    ASSERT_FALSE(saved.ok()) << c.want;
    EXPECT_EQ(saved.error().message().rfind(c.want, 0), 0u) << saved.error().message();
    EXPECT_NE(saved.error().message().find(std::strerror(EIO)), std::string::npos) << saved.error().message();
    EXPECT_EQ(*base::ReadFile(path), "old");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
      ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file stays behind";
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace vantrel::config
