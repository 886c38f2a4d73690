// Folder changes on Linux: an inotify watch on the folder, and an eventfd that the context's
// cancellation writes to, so that one poll() waits for both.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "base/dir_changes.h"

namespace vantrel::base {
namespace {

// What ends the watch itself rather than telling of an entry.
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// A file descriptor closed with its last owner. The cancellation callback holds one too: a context may
// run the callback on another thread just after the wait stopped listening for it.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

}  // namespace

struct DirChanges::Impl {
  std::shared_ptr<Fd> inotify;
  std::shared_ptr<Fd> cancel;  // an eventfd
};

Result<DirChanges> DirChanges::Watch(const std::string& dir) {
  auto inotify = std::make_shared<Fd>(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify->fd < 0) {
    return Error::FromErrno("watch", dir, errno);
  }
  constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (inotify_add_watch(inotify->fd, dir.c_str(), kEvents) < 0) {
    return Error::FromErrno("watch", dir, errno);
  }
  auto cancel = std::make_shared<Fd>(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (cancel->fd < 0) {
    return Error::FromErrno("watch", dir, errno);
  }
  return DirChanges(std::make_unique<Impl>(Impl{std::move(inotify), std::move(cancel)}));
}

DirChanges::DirChanges(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirChanges::DirChanges(DirChanges&&) noexcept = default;
DirChanges& DirChanges::operator=(DirChanges&&) noexcept = default;
DirChanges::~DirChanges() = default;

DirChanges::Woke DirChanges::Wait(const Context& ctx, std::chrono::steady_clock::duration timeout) {
  const std::uint64_t id = ctx.OnDone([cancel = impl_->cancel] {
    const std::uint64_t one = 1;
    (void)!write(cancel->fd, &one, sizeof(one));
  });
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  pollfd fds[2] = {{impl_->inotify->fd, POLLIN, 0}, {impl_->cancel->fd, POLLIN, 0}};
  int r = 0;
  do {
    r = poll(fds, 2, static_cast<int>(ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : ms));
  } while (r < 0 && errno == EINTR);
  ctx.RemoveOnDone(id);
  if (ctx.Done()) {
    return Woke::kDone;
  }
  if (r < 0) {
    return Woke::kBroken;
  }
  if (r == 0 || (fds[0].revents & POLLIN) == 0) {
    return Woke::kTimeout;
  }
  // Everything that came so far is one change; what comes after this read wakes the next wait.
  bool ended = false;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = read(impl_->inotify->fd, buf, sizeof(buf))) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
      ended = ended || (ev->mask & kWatchEnded) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  return ended ? Woke::kBroken : Woke::kChanged;
}

}  // namespace vantrel::base
