// A rectangle that one thread writes and others read without a lock: a sequence count around its four
// parts lets a reader that met a write retry instead of mixing two rectangles. Readers never wait on a
// lock (the mouse-hook thread reads the capsule's rectangle this way); writes come from one thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/capture.h"

namespace vantrel::osd {

class SharedRect {
 public:
  void Store(const platform::PixelRect& r) {
    const std::uint32_t seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);  // odd: being written
    std::atomic_thread_fence(std::memory_order_release);
    x_.store(r.x, std::memory_order_relaxed);
    y_.store(r.y, std::memory_order_relaxed);
    w_.store(r.w, std::memory_order_relaxed);
    h_.store(r.h, std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
  }
  platform::PixelRect Load() const {
    for (;;) {
      const std::uint32_t before = seq_.load(std::memory_order_acquire);
      const platform::PixelRect r{x_.load(std::memory_order_relaxed), y_.load(std::memory_order_relaxed),
                                  w_.load(std::memory_order_relaxed), h_.load(std::memory_order_relaxed)};
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((before & 1U) == 0 && seq_.load(std::memory_order_relaxed) == before) {
        return r;
      }
    }
  }

 private:
  std::atomic<std::uint32_t> seq_{0};
  std::atomic<int> x_{0}, y_{0}, w_{0}, h_{0};
};

}  // namespace vantrel::osd
