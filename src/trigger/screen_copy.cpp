#include "trigger/screen_copy.h"

#include <algorithm>

namespace vantrel::trigger {

void ScreenCopy::Store(List& list, std::span<const platform::MonitorRect> rects) {
  const std::size_t n = std::min(rects.size(), kMaxMonitors);
  for (std::size_t i = 0; i < n; ++i) {
    list.rects[i].left.store(rects[i].left, std::memory_order_relaxed);
    list.rects[i].top.store(rects[i].top, std::memory_order_relaxed);
    list.rects[i].right.store(rects[i].right, std::memory_order_relaxed);
    list.rects[i].bottom.store(rects[i].bottom, std::memory_order_relaxed);
  }
  list.size.store(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
}

std::size_t ScreenCopy::Load(const List& list, Storage& out) noexcept {
  // A torn size is caught by the second look at the count; the bound keeps it inside the storage.
  const std::size_t n = std::min<std::size_t>(list.size.load(std::memory_order_relaxed), kMaxMonitors);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = {list.rects[i].left.load(std::memory_order_relaxed),
              list.rects[i].top.load(std::memory_order_relaxed),
              list.rects[i].right.load(std::memory_order_relaxed),
              list.rects[i].bottom.load(std::memory_order_relaxed)};
  }
  return n;
}

void ScreenCopy::Publish(std::span<const platform::MonitorRect> all,
                         std::span<const platform::MonitorRect> primary, std::uint64_t count, bool heard) {
  const std::uint64_t seq = seq_.load(std::memory_order_relaxed);
  seq_.store(seq + 1, std::memory_order_relaxed);
  // Orders the odd count before the fields: a look that reads any field written below also reads an
  // odd or a newer count at its second look.
  std::atomic_thread_fence(std::memory_order_release);
  usable_.store(heard && all.size() <= kMaxMonitors && primary.size() <= kMaxMonitors,
                std::memory_order_relaxed);
  count_.store(count, std::memory_order_relaxed);
  Store(all_, all);
  Store(primary_, primary);
  seq_.store(seq + 2, std::memory_order_release);
}

ScreenCopy::View ScreenCopy::Look(bool primary_only, Storage& out) const noexcept {
  const std::uint64_t seq = seq_.load(std::memory_order_acquire);
  if (seq == 0 || seq % 2 != 0) {
    return {};
  }
  const bool usable = usable_.load(std::memory_order_relaxed);
  const std::uint64_t count = count_.load(std::memory_order_relaxed);
  const std::size_t n = Load(primary_only ? primary_ : all_, out);
  // Orders the field reads before the second look at the count (see Publish).
  std::atomic_thread_fence(std::memory_order_acquire);
  if (seq_.load(std::memory_order_relaxed) != seq || !usable || n == 0 || count != displays_.Count()) {
    return {};
  }
  return {std::span<const platform::MonitorRect>(out.data(), n), seq / 2};
}

}  // namespace vantrel::trigger
