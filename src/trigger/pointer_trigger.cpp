#include "trigger/pointer_trigger.h"

namespace vantrel::trigger {

base::Status PointerTrigger::Start(const base::Context& ctx, EmitFunc emit) {
  std::lock_guard<std::mutex> lock(mu_);
  if (started_) {
    return {};
  }
  auto [child, cancel] = base::Context::WithCancel(ctx);
  auto hook = std::make_unique<platform::MouseHook>(platform::kTriggerHookCapacity, message_,
                                                    platform::HookSharing::kShared,
                                                    static_cast<platform::MouseGate*>(this), &watch_->wake());
  // The task reads the new hook from here on (nothing is queued before it starts), and the screen copy
  // holds the monitors once Add returns; the previous run's Handle state is final by now.
  watch_->Add(*this, *hook, child, std::move(emit));
  ArmGate(watch_->screen().publication());
  if (base::Status st = hook->Start(); !st.ok()) {
    // The hook removes itself as soon as its thread gets that far (MouseHook::Start); nothing of this
    // attempt stays behind.
    watch_->Remove(*this);
    cancel();
    return st.error();
  }
  hook_ = std::move(hook);
  cancel_ = std::move(cancel);
  started_ = true;
  return {};
}

base::Status PointerTrigger::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!started_) {
    return {};
  }
  started_ = false;
  cancel_();
  // No event is queued, and the gate is not asked, once the hook has stopped; the task has finished with
  // this trigger once Remove returns: after this no event is emitted.
  base::Status st = hook_->Stop();
  watch_->Remove(*this);
  hook_.reset();
  return st;
}

std::uint64_t PointerTrigger::Dropped() {
  std::lock_guard<std::mutex> lock(mu_);
  return hook_ ? hook_->Dropped() : 0;
}

std::uint64_t PointerTrigger::Queued() {
  std::lock_guard<std::mutex> lock(mu_);
  return hook_ ? hook_->Queued() : 0;
}

bool PointerTrigger::Wants(const platform::MouseEvent& ev) noexcept {
  ScreenCopy::Storage storage;
  const ScreenCopy::View view = watch_->screen().Look(primary_only_, storage);
  if (view.publication == 0) {
    return true;  // the copy cannot be trusted: the reading task decides
  }
  return Matters(ev, view.rects, view.publication);
}

}  // namespace vantrel::trigger
