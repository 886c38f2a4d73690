// The pointer triggers' copy of the monitor rectangles for the hook thread. The hook callback decides
// with it, by plain arithmetic, whether a mouse event can matter to a trigger (PointerTrigger::Matters);
// the monitors themselves are read by the reading task (platform::MonitorLayout, never inside the hook),
// which publishes what it read here.
//
// How a look works without a lock: the fields are atomics framed by a publication count that is odd
// while a publication is under way. A look reads the count, the fields, and the count again; when the
// two counts differ, the look overlapped a publication. Such a look, a look at rectangles read before
// the latest display change (platform::DisplayChanges::Count has moved on), and any look while display
// changes go unheard find the copy stale: the hook then hands the event over and the reading task
// decides with the monitors as they are.
//
// Owned by the PointerWatch. Publish: the reading task only (one writer). Look: any thread (the hook
// thread); it never waits, allocates or throws.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/display_changes.h"
#include "platform/screen.h"

namespace vantrel::trigger {

class ScreenCopy {
 public:
  // More monitors than this make every look stale (each event is then handed over).
  static constexpr std::size_t kMaxMonitors = 16;
  using Storage = std::array<platform::MonitorRect, kMaxMonitors>;

  // What a look found: the rectangles, copied into the caller's storage, and the number of the
  // publication they come from (1, 2, ...). Publication 0 and no rectangles: stale.
  struct View {
    std::span<const platform::MonitorRect> rects;
    std::uint64_t publication = 0;
  };

  // `displays` outlives the copy.
  explicit ScreenCopy(const platform::DisplayChanges& displays) : displays_(displays) {}
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  // Publishes the rectangles of every monitor and those of the primary screen as the layouts gave them
  // after the display change count was `count` (read before the layouts were asked, so that a change
  // during the read leaves the copy stale). `heard` false: changes go unheard, no copy can be known to
  // be current.
  void Publish(std::span<const platform::MonitorRect> all, std::span<const platform::MonitorRect> primary,
               std::uint64_t count, bool heard);

  // The rectangles of every monitor, or of the primary screen only.
  View Look(bool primary_only, Storage& out) const noexcept;

  // The number of the latest publication; 0 before the first.
  std::uint64_t publication() const { return seq_.load(std::memory_order_acquire) / 2; }

 private:
  struct Rect {
    std::atomic<std::int32_t> left{0}, top{0}, right{0}, bottom{0};
  };
  struct List {
    std::atomic<std::uint32_t> size{0};
    std::array<Rect, kMaxMonitors> rects;
  };

  static void Store(List& list, std::span<const platform::MonitorRect> rects);
  static std::size_t Load(const List& list, Storage& out) noexcept;

  const platform::DisplayChanges& displays_;
  std::atomic<std::uint64_t> seq_{0};  // twice the publications made; odd while one is under way
  std::atomic<std::uint64_t> count_{0};
  std::atomic<bool> usable_{false};
  List all_;
  List primary_;
};

}  // namespace vantrel::trigger
