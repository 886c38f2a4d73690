#include "trigger/pointer_trigger.h"

#include <utility>

namespace vantrel::trigger {
namespace {

// The button messages as the hook reports them: downs and ups of the left, right, middle and extra
// buttons (the extra buttons tell which one in the high word of the mouse data).
constexpr std::uint32_t kRightButtonDown = 0x0204;
constexpr std::uint32_t kRightButtonUp = 0x0205;
constexpr std::uint32_t kMiddleButtonDown = 0x0207;
constexpr std::uint32_t kMiddleButtonUp = 0x0208;
constexpr std::uint32_t kExtraButtonDown = 0x020B;
constexpr std::uint32_t kExtraButtonUp = 0x020C;

// The bit of a button message's button, and whether it goes down; bit 0 for any other message.
std::pair<std::uint8_t, bool> ButtonOf(const platform::MouseEvent& ev) {
  switch (ev.message) {
    case platform::kLeftButtonDown:
      return {1, true};
    case platform::kLeftButtonUp:
      return {1, false};
    case kRightButtonDown:
      return {2, true};
    case kRightButtonUp:
      return {2, false};
    case kMiddleButtonDown:
      return {4, true};
    case kMiddleButtonUp:
      return {4, false};
    case kExtraButtonDown:
    case kExtraButtonUp: {
      const auto which = static_cast<std::uint32_t>(ev.mouse_data) >> 16;
      return {static_cast<std::uint8_t>(which == 2 ? 16 : 8), ev.message == kExtraButtonDown};
    }
    default:
      return {0, false};
  }
}

}  // namespace

PointerTrigger::PointerTrigger(const char* loop_tag, std::uint32_t message, bool primary_only, bool buttons,
                               std::shared_ptr<PointerWatch> watch)
    : loop_tag_(loop_tag),
      message_(message),
      primary_only_(primary_only),
      buttons_(buttons),
      watch_(std::move(watch)) {}

base::Status PointerTrigger::Start(const base::Context& ctx, EmitFunc emit) {
  std::lock_guard<std::mutex> lock(mu_);
  if (started_) {
    return {};
  }
  auto [child, cancel] = base::Context::WithCancel(ctx);
  // A trigger that follows the buttons takes every message, and its gate picks.
  auto hook = std::make_unique<platform::MouseHook>(platform::kTriggerHookCapacity, buttons_ ? 0 : message_,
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
  // The task has let go of the trigger: a pending look ends here, and buttons held now are not known to
  // the next run.
  DisarmDue();
  buttons_held_ = 0;
  return st;
}

bool PointerTrigger::NoteButton(const platform::MouseEvent& ev) {
  const auto [bit, down] = ButtonOf(ev);
  if (bit == 0) {
    return false;
  }
  buttons_held_ =
      down ? static_cast<std::uint8_t>(buttons_held_ | bit) : static_cast<std::uint8_t>(buttons_held_ & ~bit);
  return true;
}

void PointerTrigger::ArmDue(std::chrono::steady_clock::duration after) {
  timer_.Stop();
  const std::uint64_t request = ++requests_;
  armed_ = request;
  // The timer may run after the trigger is gone: it holds what it touches.
  timer_ = watch_->timers().After(
      after,
      [due = due_, watch = watch_, request] {
        due->store(request, std::memory_order_seq_cst);
        watch->wake().Kick();
      },
      "trigger.pointer.due");
}

void PointerTrigger::DisarmDue() {
  timer_.Stop();
  armed_ = 0;
}

bool PointerTrigger::DuePending() const {
  return armed_ != 0 && due_->load(std::memory_order_seq_cst) == armed_;
}

std::optional<Event> PointerTrigger::TakeDue() {
  if (!DuePending()) {
    return std::nullopt;
  }
  armed_ = 0;
  return Due();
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
  if (ev.message != message_) {
    // Only a hook that takes every message asks about others: hand the buttons over, nothing else.
    return buttons_ && ButtonOf(ev).first != 0;
  }
  ScreenCopy::Storage storage;
  const ScreenCopy::View view = watch_->screen().Look(primary_only_, storage);
  if (view.publication == 0) {
    return true;  // the copy cannot be trusted: the reading task decides
  }
  return Matters(ev, view.rects, view.publication);
}

}  // namespace vantrel::trigger
