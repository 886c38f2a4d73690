#include "platform/mouse_hook_hub.h"

#include <algorithm>
#include <thread>

namespace vantrel::platform {
namespace {

// The shared hook queues nothing of its own: its filter is where the work happens.
constexpr std::uint32_t kNoMessage = 0xFFFFFFFFu;

}  // namespace

MouseHookHub& MouseHookHub::Shared() {
  static MouseHookHub* hub = new MouseHookHub();  // lives until the process ends
  return *hub;
}

bool MouseHookHub::FanOut(const MouseEvent& ev) noexcept {
  // Counted before the table is read: see the grace period in the header.
  readers_.fetch_add(1, std::memory_order_seq_cst);
  bool swallowed = false;
  if (const Table* table = table_.load(std::memory_order_seq_cst)) {
    for (const Table::Entry& e : table->entries) {
      e.core->CountCall();
      if (e.core->Deliver(ev) && e.may_swallow) {
        swallowed = true;
        break;
      }
    }
  }
  readers_.fetch_sub(1, std::memory_order_seq_cst);
  return swallowed;
}

void MouseHookHub::PublishLocked() {
  std::unique_ptr<const Table> next;
  if (!subscribers_.empty()) {
    auto t = std::make_unique<Table>();
    t->entries.reserve(subscribers_.size());
    for (const bool first : {true, false}) {
      for (const std::shared_ptr<MouseHookCore>& core : subscribers_) {
        const bool may_swallow = core->sharing() == HookSharing::kSharedFirst;
        if (may_swallow == first) {
          t->entries.push_back({core.get(), may_swallow});
        }
      }
    }
    next = std::move(t);
  }
  const std::unique_ptr<const Table> old = std::move(published_);
  published_ = std::move(next);
  table_.store(published_.get(), std::memory_order_seq_cst);
  // A fan-out that read the old table counted itself before; wait until the count has been zero once
  // since the store. Fan-outs take no lock and allocate nothing, so a yield loop suffices.
  while (readers_.load(std::memory_order_seq_cst) != 0) {
    std::this_thread::yield();
  }
  // `old` is freed here.
}

base::Status MouseHookHub::Subscribe(const std::shared_ptr<MouseHookCore>& core,
                                     std::chrono::steady_clock::duration install_wait) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!hook_) {
    auto hook = std::make_unique<MouseHook>(1, kNoMessage);
    hook->SetFilter([this](const MouseEvent& ev) { return FanOut(ev); });
    if (base::Status st = hook->Start(install_wait); !st.ok()) {
      return st.error();  // a late installation removes itself (MouseHook::Start)
    }
    hook_ = std::move(hook);
  }
  subscribers_.push_back(core);
  PublishLocked();
  return {};
}

void MouseHookHub::Unsubscribe(const MouseHookCore* core) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                         [core](const auto& s) { return s.get() == core; });
  if (it == subscribers_.end()) {
    return;
  }
  // Kept alive until the table without it is published and no fan-out can still be delivering to it.
  const std::shared_ptr<MouseHookCore> leaving = *it;
  subscribers_.erase(it);
  PublishLocked();
  if (subscribers_.empty() && hook_) {
    (void)hook_->Stop();
    hook_.reset();
  }
}

std::shared_ptr<MouseHookCore> MouseHookHub::HookCore() {
  std::lock_guard<std::mutex> lock(mu_);
  return hook_ ? hook_->core() : nullptr;
}

bool MouseHookHub::SubscribersIdle() {
  std::lock_guard<std::mutex> lock(mu_);
  return std::all_of(subscribers_.begin(), subscribers_.end(), [](const auto& core) { return core->Idle(); });
}

}  // namespace vantrel::platform
