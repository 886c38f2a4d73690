// Waiting in a test for what another thread does: `done` is polled until it holds. The limit is only
// the point at which a test gives up on something that is not coming; it is generous because a busy
// machine (a parallel build, a sanitizer) can be slow by seconds, and a passing test never waits it out.
// Never use a fixed sleep to wait for something to happen: wait on the thing itself.
#pragma once

#include <chrono>
#include <thread>

namespace vantrel::base::testing {

inline constexpr std::chrono::seconds kWaitLimit{30};

// True once `done()` holds; false when it still does not after `limit`.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::steady_clock::duration limit = kWaitLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return done();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vantrel::base::testing
