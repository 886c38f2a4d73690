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

void MouseHookHub::FanOut(const MouseEvent& ev) noexcept {
  entered_.fetch_add(1, std::memory_order_seq_cst);
  for (std::atomic<MouseHookCore*>& slot : slots_) {
    if (MouseHookCore* core = slot.load(std::memory_order_seq_cst)) {
      core->CountCall();
      core->Deliver(ev);
    }
  }
  left_.fetch_add(1, std::memory_order_seq_cst);
}

base::Status MouseHookHub::Subscribe(const std::shared_ptr<MouseHookCore>& core,
                                     std::chrono::steady_clock::duration install_wait) {
  std::lock_guard<std::mutex> lock(mu_);
  auto free_slot =
      std::find_if(slots_.begin(), slots_.end(), [](const auto& s) { return s.load() == nullptr; });
  if (free_slot == slots_.end()) {
    return base::Error("mouse hook hub full");
  }
  if (!hook_) {
    auto hook = std::make_unique<MouseHook>(1, kNoMessage);
    hook->SetFilter([this](const MouseEvent& ev) {
      FanOut(ev);
      return false;
    });
    if (base::Status st = hook->Start(install_wait); !st.ok()) {
      return st.error();  // a late installation removes itself (MouseHook::Start)
    }
    hook_ = std::move(hook);
  }
  subscribers_.push_back(core);
  free_slot->store(core.get(), std::memory_order_seq_cst);
  return {};
}

void MouseHookHub::Unsubscribe(const MouseHookCore* core) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                         [core](const auto& s) { return s.get() == core; });
  if (it == subscribers_.end()) {
    return;
  }
  for (std::atomic<MouseHookCore*>& slot : slots_) {
    MouseHookCore* expected = const_cast<MouseHookCore*>(core);
    slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
  }
  // A fan-out that read the slot before it was cleared has entered already; wait for the fan-outs in
  // progress to end. They are short (no lock, no allocation), so a yield loop suffices.
  const std::uint64_t entered = entered_.load(std::memory_order_seq_cst);
  while (left_.load(std::memory_order_seq_cst) < entered) {
    std::this_thread::yield();
  }
  subscribers_.erase(it);
  if (subscribers_.empty() && hook_) {
    (void)hook_->Stop();
    hook_.reset();
  }
}

std::shared_ptr<MouseHookCore> MouseHookHub::HookCore() {
  std::lock_guard<std::mutex> lock(mu_);
  return hook_ ? hook_->core() : nullptr;
}

}  // namespace vantrel::platform
