#include "trigger/pointer_trigger.h"

namespace vantrel::trigger {

base::Status PointerTrigger::Start(const base::Context& ctx, EmitFunc emit) {
  std::lock_guard<std::mutex> lock(mu_);
  if (started_) {
    return {};
  }
  auto [child, cancel] = base::Context::WithCancel(ctx);
  auto hook = std::make_unique<platform::MouseHook>(platform::kTriggerHookCapacity, message_,
                                                    platform::HookSharing::kShared);
  if (base::Status st = hook->Start(); !st.ok()) {
    // The hook removes itself as soon as its thread gets that far (MouseHook::Start); nothing of this
    // attempt stays behind.
    cancel();
    return st.error();
  }
  hook_ = std::move(hook);
  cancel_ = std::move(cancel);
  started_ = true;
  reader_ = base::GuardedThread(loop_tag_, [this, hook = hook_.get(), child = child, emit = std::move(emit)] {
    ReadLoop(*hook, child, emit);
  });
  return {};
}

base::Status PointerTrigger::Stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!started_) {
    return {};
  }
  started_ = false;
  cancel_();
  base::Status st = hook_->Stop();
  // The reading task sees the cancelled context at its next wait; after this no event is emitted.
  reader_.Join();
  hook_.reset();
  return st;
}

std::uint64_t PointerTrigger::Dropped() {
  std::lock_guard<std::mutex> lock(mu_);
  return hook_ ? hook_->Dropped() : 0;
}

void PointerTrigger::ReadLoop(platform::MouseHook& hook, const base::Context& ctx, const EmitFunc& emit) {
  platform::MonitorLayout layout(displays_, PrimaryOnly());
  while (std::optional<platform::MouseEvent> ev = hook.Next(ctx)) {
    std::optional<Event> out = Handle(*ev, layout);
    // An event queued before a stop must not start a run after the runtime has stopped waiting for runs.
    if (out && !ctx.Done()) {
      emit(*out);
    }
  }
}

}  // namespace vantrel::trigger
