// A published, immutable value that many threads read without a lock while one writer at a time replaces
// it. Readers announce themselves in one of two counters chosen by the current epoch; the writer swaps
// the value, flips the epoch and frees the old value once the counter of the old epoch has drained. A
// reader that entered under the old epoch may still see the old value; one that enters after the flip
// sees the new one, so the writer's wait always ends. Reads: a few atomic operations, no allocation.
// Writes are serialised by a mutex and may wait for readers in progress (they are short).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vantrel::rule {

template <typename T>
class SnapshotCell {
  struct Holder {
    std::shared_ptr<const T> value;
  };

 public:
  // A read in progress: the value it saw stays alive until the reader ends.
  class Reader {
   public:
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { count_->fetch_sub(1, std::memory_order_seq_cst); }

    // The value, or nullptr when none was published.
    const T* get() const { return holder_ != nullptr ? holder_->value.get() : nullptr; }
    // A reference that outlives the reader.
    std::shared_ptr<const T> share() const { return holder_ != nullptr ? holder_->value : nullptr; }

   private:
    friend class SnapshotCell;
    Reader(std::atomic<std::int64_t>* count, const Holder* holder) : count_(count), holder_(holder) {}
    std::atomic<std::int64_t>* count_;
    const Holder* holder_;
  };

  SnapshotCell() = default;
  SnapshotCell(const SnapshotCell&) = delete;
  SnapshotCell& operator=(const SnapshotCell&) = delete;
  // No reader may be in progress.
  ~SnapshotCell() { delete cur_.load(std::memory_order_acquire); }

  Reader Read() const {
    for (;;) {
      const std::uint64_t e = epoch_.load(std::memory_order_seq_cst);
      std::atomic<std::int64_t>& count = readers_[e & 1];
      count.fetch_add(1, std::memory_order_seq_cst);
      // Counted under the epoch that is still current: the writer of the next flip waits for us.
      if (epoch_.load(std::memory_order_seq_cst) == e) {
        return Reader(&count, cur_.load(std::memory_order_seq_cst));
      }
      count.fetch_sub(1, std::memory_order_seq_cst);
    }
  }

  std::shared_ptr<const T> Load() const { return Read().share(); }

  void Store(std::shared_ptr<const T> value) {
    std::unique_ptr<Holder> fresh;
    if (value) {
      fresh = std::make_unique<Holder>(Holder{std::move(value)});
    }
    std::lock_guard<std::mutex> lock(write_mu_);
    std::unique_ptr<const Holder> old(cur_.exchange(fresh.release(), std::memory_order_seq_cst));
    const std::uint64_t e = epoch_.load(std::memory_order_relaxed);  // only writers change it
    epoch_.store(e + 1, std::memory_order_seq_cst);
    // Every reader that can still hold `old` was counted under epoch e.
    while (readers_[e & 1].load(std::memory_order_seq_cst) != 0) {
      std::this_thread::yield();
    }
  }

 private:
  std::atomic<const Holder*> cur_{nullptr};
  std::atomic<std::uint64_t> epoch_{0};
  mutable std::array<std::atomic<std::int64_t>, 2> readers_{};
  std::mutex write_mu_;
};

}  // namespace vantrel::rule
