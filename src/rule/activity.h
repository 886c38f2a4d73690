// The activity log: what the program did lately, in the user's words, for the settings window's activity
// page. A fixed number of entries; the oldest is dropped when a new one does not fit, so memory stays
// bounded however long the program runs. Owned by the runtime, which outlives every writer.
//
// Threads: written by the trigger threads, the rule runs, the configuration watcher and the GUI thread at
// once; read by the GUI thread. Every method takes the log's lock briefly; the listener is called after
// it has been let go.
//
// An entry that equals the newest finished one (same level, text and details) is not added again: the
// newest counts one more repeat and takes the new time. A wheel turned for a while so leaves one line,
// not hundreds that would push everything else out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/time.h"

namespace vantrel::rule {

enum class ActivityLevel { kInfo, kSuccess, kWarning, kError };

struct ActivityEntry {
  std::uint64_t id = 0;  // 1, 2, 3, ... in the order of adding; never reused
  base::TimePoint time;  // when it was added, or when it last repeated
  ActivityLevel level = ActivityLevel::kInfo;
  std::string text;
  std::vector<std::string> details;  // one line each, below the text
  int repeats = 1;
  bool open = false;  // still being written: a run in progress

  // Whether `other` says the same (id, time and repeats aside).
  bool SameAs(const ActivityEntry& other) const {
    return level == other.level && text == other.text && details == other.details && open == other.open;
  }
};

class ActivityLog {
 public:
  static constexpr std::size_t kCapacity = 300;

  // `now` is the clock of the entries' times; empty means the system clock.
  explicit ActivityLog(std::size_t capacity = kCapacity, std::function<base::TimePoint()> now = {});
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // Adds an entry (its id, time and repeats are set here) and returns its id: the id of the newest entry
  // when it folded into that one.
  std::uint64_t Add(ActivityEntry entry);
  // Changes the entry `id` if the log still holds it; once it is finished (not open) and equals the entry
  // before it while being the newest, it folds into that one. False when the entry has been dropped.
  bool Amend(std::uint64_t id, const std::function<void(ActivityEntry&)>& change);
  // Drops every entry; ids go on counting.
  void Clear();

  // The entries, newest first. Arms the listener again.
  std::vector<ActivityEntry> Read();
  // Raised by every change: a reader that saw this number has nothing new to read.
  std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }

  // Called on the writer's thread after a change, once until the next Read: a burst of changes costs
  // the reader one wake-up. Null removes it.
  void SetListener(std::function<void()> listener);

 private:
  // Under mu_: the entry of a slot position counted from the oldest (0) to the newest (count_ - 1).
  ActivityEntry& At(std::size_t pos);
  ActivityEntry* FindLocked(std::uint64_t id);
  // Under mu_: notes a change; returns the listener to call once the lock is let go.
  std::function<void()> ChangedLocked();
  void Notify(const std::function<void()>& listener);

  const std::function<base::TimePoint()> now_;
  std::atomic<std::uint64_t> version_{0};

  std::mutex mu_;  // guards everything below; never held while the listener runs
  std::vector<ActivityEntry> slots_;
  std::size_t first_ = 0;  // slot of the oldest entry
  std::size_t count_ = 0;
  std::uint64_t next_id_ = 1;
  std::function<void()> listener_;
  bool armed_ = true;
};

// "HH:MM:SS" of `t` in local time.
std::string ClockText(base::TimePoint t);

}  // namespace vantrel::rule
