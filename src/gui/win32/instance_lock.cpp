/*
 * Lets one process per key run by creating a named mutex and, when another process already has it,
 * passes that process a second start's data by WM_COPYDATA. The name's existence is the lock: no
 * thread ever owns the mutex, so keeping the handle open keeps the lock.
 */
#include "gui/win32/instance_lock.h"

#include <chrono>
#include <thread>

#include "base/utf.h"
#include "gui/single_instance.h"
#include "gui/win32/app_win32.h"

namespace vantrel::gui::win32 {
namespace {
constexpr auto kHandOverPatience = std::chrono::seconds(10);
}  // namespace

InstanceLock::Outcome InstanceLock::Acquire(const std::string& key) {
  const std::wstring name = L"Local\\VantrelGui." + base::Wide(key);
  base::win::UniqueKernelHandle m(CreateMutexW(nullptr, FALSE, name.c_str()));
  // Read before any other call can overwrite it. A valid handle with ERROR_ALREADY_EXISTS means
  // the name was there first; `m` then closes on return.
  const DWORD err = GetLastError();
  if (m && err != ERROR_ALREADY_EXISTS) {
    mutex_ = std::move(m);
    held_.store(true);
    return Outcome::kHeld;
  }
  // A mutex of another session or integrity level answers "access denied": someone holds it.
  if (!m && err != ERROR_ACCESS_DENIED) return Outcome::kUnavailable;
  return Outcome::kHeldElsewhere;
}

void InstanceLock::Release() {
  held_.store(false);
  mutex_.Reset();
}

bool InstanceLock::HandOver(const std::string& key, const SecondInstance& me) {
  const std::string payload = EncodeHandOver(me);
  COPYDATASTRUCT cds{};
  cds.dwData = kHandOverTag;
  cds.cbData = static_cast<DWORD>(payload.size());
  cds.lpData = const_cast<char*>(payload.data());
  const std::wstring cls = WindowClassFor(key);
  // The first instance may have taken the lock a moment ago and not made its window yet.
  const auto give_up = std::chrono::steady_clock::now() + kHandOverPatience;
  // Each pass tries every window of the class. The deadline is checked only between passes, so one
  // 5-second send timeout can carry the wait past ten seconds.
  do {
    for (HWND h = FindWindowExW(nullptr, nullptr, cls.c_str(), nullptr); h;
         h = FindWindowExW(nullptr, h, cls.c_str(), nullptr)) {
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000,
                              &answer) &&
          answer == TRUE) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

}  // namespace vantrel::gui::win32
