// Folder changes on Windows: a change notification handle on the folder, waited for together with an
// event that the context's cancellation sets.
#include <windows.h>

#include <algorithm>

#include "base/dir_changes.h"
#include "base/utf.h"
#include "base/win/unique_handle.h"

namespace vantrel::base {

struct DirChanges::Impl {
  win::UniqueChangeNotification change;
  // Shared with the cancellation callback, which a context may run on another thread just after the
  // wait stopped listening for it.
  std::shared_ptr<win::UniqueKernelHandle> cancel;
};

Result<DirChanges> DirChanges::Watch(const std::string& dir) {
  // Names (a save through a temporary file renamed over the old one), sizes and write times (an editor
  // that writes in place).
  win::UniqueChangeNotification change(FindFirstChangeNotificationW(
      Wide(dir).c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE));
  if (!change) {
    return Error::FromWin32("watch", dir, GetLastError());
  }
  auto cancel = std::make_shared<win::UniqueKernelHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!*cancel) {
    return Error::FromWin32("watch", dir, GetLastError());
  }
  return DirChanges(std::make_unique<Impl>(Impl{std::move(change), std::move(cancel)}));
}

DirChanges::DirChanges(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirChanges::DirChanges(DirChanges&&) noexcept = default;
DirChanges& DirChanges::operator=(DirChanges&&) noexcept = default;
DirChanges::~DirChanges() = default;

DirChanges::Woke DirChanges::Wait(const Context& ctx, std::chrono::steady_clock::duration timeout) {
  const std::uint64_t id = ctx.OnDone([cancel = impl_->cancel] { SetEvent(cancel->Get()); });
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  const HANDLE handles[2] = {impl_->change.Get(), impl_->cancel->Get()};
  const DWORD r = WaitForMultipleObjects(2, handles, FALSE,
                                         static_cast<DWORD>(std::clamp<long long>(ms, 0, INFINITE - 1)));
  ctx.RemoveOnDone(id);
  if (ctx.Done()) {
    return Woke::kDone;
  }
  if (r == WAIT_TIMEOUT) {
    return Woke::kTimeout;
  }
  if (r != WAIT_OBJECT_0) {
    return Woke::kBroken;
  }
  // Armed again before the caller looks: a change from now on signals the handle anew.
  return FindNextChangeNotification(impl_->change.Get()) ? Woke::kChanged : Woke::kBroken;
}

}  // namespace vantrel::base
