#include "rule/activity.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace vantrel::rule {

ActivityLog::ActivityLog(std::size_t capacity, std::function<base::TimePoint()> now)
    : now_(now ? std::move(now) : [] { return base::Clock::now(); }), slots_(capacity == 0 ? 1 : capacity) {}

ActivityEntry& ActivityLog::At(std::size_t pos) { return slots_[(first_ + pos) % slots_.size()]; }

ActivityEntry* ActivityLog::FindLocked(std::uint64_t id) {
  if (count_ == 0) {
    return nullptr;
  }
  // Ids of the entries held are consecutive except where a fold took one out, so the entry sits at most
  // (newest id - id) places before the newest.
  const std::uint64_t newest = At(count_ - 1).id;
  if (id > newest) {
    return nullptr;
  }
  for (std::size_t back = 0; back < count_ && back <= newest - id; ++back) {
    ActivityEntry& e = At(count_ - 1 - back);
    if (e.id == id) {
      return &e;
    }
    if (e.id < id) {
      return nullptr;
    }
  }
  return nullptr;
}

std::function<void()> ActivityLog::ChangedLocked() {
  version_.fetch_add(1, std::memory_order_acq_rel);
  if (!armed_ || !listener_) {
    return nullptr;
  }
  armed_ = false;
  return listener_;
}

void ActivityLog::Notify(const std::function<void()>& listener) {
  if (listener) {
    listener();
  }
}

std::uint64_t ActivityLog::Add(ActivityEntry entry) {
  std::function<void()> listener;
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    entry.time = now_();
    if (count_ > 0 && !entry.open) {
      ActivityEntry& newest = At(count_ - 1);
      if (!newest.open && newest.SameAs(entry)) {
        ++newest.repeats;
        newest.time = entry.time;
        listener = ChangedLocked();
        id = newest.id;
      }
    }
    if (id == 0) {
      entry.id = next_id_++;
      entry.repeats = 1;
      id = entry.id;
      if (count_ == slots_.size()) {
        first_ = (first_ + 1) % slots_.size();  // the oldest makes room
        --count_;
      }
      At(count_) = std::move(entry);
      ++count_;
      listener = ChangedLocked();
    }
  }
  Notify(listener);
  return id;
}

bool ActivityLog::Amend(std::uint64_t id, const std::function<void(ActivityEntry&)>& change) {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ActivityEntry* e = FindLocked(id);
    if (e == nullptr) {
      return false;
    }
    change(*e);
    e->id = id;
    if (count_ >= 2 && e == &At(count_ - 1) && !e->open) {
      ActivityEntry& before = At(count_ - 2);
      if (!before.open && before.SameAs(*e)) {
        before.repeats += e->repeats;
        before.time = e->time;
        *e = ActivityEntry();
        --count_;
      }
    }
    listener = ChangedLocked();
  }
  Notify(listener);
  return true;
}

void ActivityLog::Clear() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (std::size_t i = 0; i < count_; ++i) {
      At(i) = ActivityEntry();
    }
    first_ = 0;
    count_ = 0;
    listener = ChangedLocked();
  }
  Notify(listener);
}

std::vector<ActivityEntry> ActivityLog::Read() {
  std::lock_guard<std::mutex> lock(mu_);
  armed_ = true;
  std::vector<ActivityEntry> out;
  out.reserve(count_);
  for (std::size_t back = 0; back < count_; ++back) {
    out.push_back(At(count_ - 1 - back));
  }
  return out;
}

void ActivityLog::SetListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(mu_);
  listener_ = std::move(listener);
  armed_ = true;
}

std::string ClockText(base::TimePoint t) {
  const auto secs =
      std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count() + base::LocalOffsetSeconds(t);
  const long long day = ((secs % 86400) + 86400) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", day / 3600, day / 60 % 60, day % 60);
  return buf;
}

}  // namespace vantrel::rule
