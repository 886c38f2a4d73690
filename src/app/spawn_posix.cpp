// POSIX side of starting the supervisor (native builds): posix_spawn with the standard streams on
// /dev/null; the child is not waited for.
#include <fcntl.h>
#include <spawn.h>

#include <cerrno>

#include "app/supervisor.h"

extern char** environ;

namespace vantrel::app {

base::Status SpawnDetached(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int err = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    return base::Error::FromErrno("start process", exe, err);
  }
  return {};
}

}  // namespace vantrel::app
