// The waits of the system layer (read-back retries, key spacing, Task View's animation) go through a
// Sleeper so that tests record them instead of sleeping. Any thread.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vantrel::platform {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void RealSleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

}  // namespace vantrel::platform
