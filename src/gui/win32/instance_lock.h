// The single-instance lock of the Win32 backend: a named mutex per lock key, and the hand-over of a
// second instance's command line to the window of the instance that holds the lock. Owned by the
// application backend; Acquire and Release on the GUI thread, held() from any thread.
#pragma once

#include <atomic>
#include <string>

#include "base/win/unique_handle.h"
#include "gui/app.h"

namespace vantrel::gui::win32 {

class InstanceLock {
 public:
  enum class Outcome {
    kHeld,           // this process holds the lock now
    kHeldElsewhere,  // another instance holds it
    kUnavailable,    // the lock cannot be had at all (better to run than to vanish)
  };

  Outcome Acquire(const std::string& key);
  void Release();
  bool held() const { return held_.load(); }

  // Sends `me` to the window of the instance that holds the lock for `key`, waiting a while for that
  // window to appear. Returns whether it took the hand-over.
  static bool HandOver(const std::string& key, const SecondInstance& me);

 private:
  base::win::UniqueKernelHandle mutex_;
  std::atomic<bool> held_{false};
};

}  // namespace vantrel::gui::win32
