// The Win32 side of MouseHook: the hook thread with its WH_MOUSE_LL hook and message loop. Every decision
// (filter, queue, counters, start and stop) is MouseHookCore's; this file only installs, serves and
// removes the hook.
#include <windows.h>

#include "base/task.h"
#include "base/win/unique_handle.h"
#include "platform/mouse_hook.h"

namespace vantrel::platform {
namespace {

// The system passes the callback no pointer of ours. Each hook has a thread of its own, so the thread
// keeps its core and hook handle in thread-local slots, set before the hook exists and cleared after it
// is gone.
thread_local MouseHookCore* t_core = nullptr;
thread_local HHOOK t_hook = nullptr;

LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM message, LPARAM record) {
  MouseHookCore* core = t_core;
  if (core != nullptr) {
    core->CountCall();
  }
  if (code < 0 || core == nullptr || t_hook == nullptr) {
    return CallNextHookEx(nullptr, code, message, record);
  }
  const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(record);
  const MouseEvent ev{static_cast<std::uint32_t>(message), static_cast<std::int32_t>(info->pt.x),
                      static_cast<std::int32_t>(info->pt.y), static_cast<std::int32_t>(info->mouseData),
                      false};
  if (core->Deliver(ev)) {
    return 1;  // swallowed: no further hook, window or program sees it
  }
  return CallNextHookEx(t_hook, code, message, record);
}

void HookThread(const std::shared_ptr<MouseHookCore>& core) {
  // A thread gets its message queue at its first message call; make it now, so that a quit request
  // posted from here on is not lost.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  core->SetThreadID(GetCurrentThreadId());
  t_core = core.get();

  base::win::UniqueHook hook(SetWindowsHookExW(WH_MOUSE_LL, &LowLevelMouseProc, nullptr, 0));
  if (!hook) {
    const DWORD err = GetLastError();
    t_core = nullptr;
    core->InstallEnded(base::Error::FromWin32("SetWindowsHookExW", "", err));
    core->ThreadEnded();
    return;
  }
  t_hook = hook.Get();
  core->InstallEnded(std::nullopt);

  // The system calls the hook from inside GetMessageW; nothing is posted here but the quit request.
  // An owner that gave up before the hook existed gets it removed at once.
  if (!core->QuitRequested()) {
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
  }
  hook.Reset();
  t_hook = nullptr;
  t_core = nullptr;
  core->ThreadEnded();
}

}  // namespace

namespace sys {

void LaunchHookThread(std::shared_ptr<MouseHookCore> core) {
  base::Go("mouse-hook", [core = std::move(core)] { HookThread(core); });
}

void QuitHookThread(std::uint32_t thread_id) { PostThreadMessageW(thread_id, WM_QUIT, 0, 0); }

}  // namespace sys
}  // namespace vantrel::platform
