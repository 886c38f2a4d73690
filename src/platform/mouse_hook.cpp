/*
 * Carries mouse events from the thread that receives them to a reading task through a fixed ring,
 * and manages the life of the hook behind it. Deliver runs the filter, which decides whether the
 * event is swallowed, then queues the event; TryNext and Next take it out on the reader's side.
 * The ring relies on one delivering thread and one reader. Start either launches a hook thread of
 * its own or subscribes to the shared hub, and Stop undoes the same choice. Filter failures are
 * noted while delivering but logged by the reader.
 */
#include "platform/mouse_hook.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "base/text.h"
#include "platform/crash_guard.h"
#include "platform/mouse_hook_hub.h"

namespace vantrel::platform {
namespace {

std::atomic<std::size_t> installed_hooks{0};

}  // namespace

std::size_t InstalledMouseHooks() { return installed_hooks.load(); }

// At least one slot is kept, because the ring index is taken modulo capacity_ and zero would
// divide by zero.
MouseHookCore::MouseHookCore(std::size_t capacity, std::uint32_t only_message, HookSharing sharing,
                             MouseGate* gate, ReaderWake* reader)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      only_message_(only_message),
      sharing_(sharing),
      gate_(gate),
      slots_(new MouseEvent[capacity_]),
      wake_(reader != nullptr ? *reader : own_wake_) {}

bool MouseHookCore::Deliver(const MouseEvent& in) noexcept {
  MouseEvent ev = in;
  ev.blocked = false;
  bool wake = false;
  // The filter sees every event, even those that only_message_ or the gate keep out of the queue
  // below. When it throws, blocked stays false, so the event is passed on.
  if (const MouseFilter* filter = filter_.load(std::memory_order_acquire); filter != nullptr) {
    try {
      ev.blocked = (*filter)(ev);
    } catch (const std::exception& e) {
      NoteFilterFailure(e.what());
      wake = true;
    } catch (...) {
      NoteFilterFailure("unknown failure");
      wake = true;
    }
  }
  // Only this thread writes tail_, only the reader writes head_.
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  if ((only_message_ != 0 && ev.message != only_message_) || (gate_ != nullptr && !gate_->Wants(ev))) {
    // not for this owner, or nothing its reading task would act on (the gate is asked only about the
    // owner's message)
  } else if (tail - head_.load(std::memory_order_acquire) >= capacity_) {
    // The counters only grow, and their difference is the fill level: with capacity 4, tail 7 and
    // head 3 the ring is full. The new event is then dropped and the queued ones stay, but the
    // filter's verdict is still returned.
    dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  } else {
    slots_[tail % capacity_] = ev;
    // Sequentially consistent with the reader's "sleeping, then look again": one of the two sees the
    // other, so an event never waits in the queue behind a sleeping reader.
    tail_.store(tail + 1, std::memory_order_seq_cst);
    wake = true;
  }
  if (wake) {
    wake_.Notify();
  }
  return ev.blocked;
}

void MouseHookCore::NoteFilterFailure(const char* what) noexcept {
  filter_failures_.store(filter_failures_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // The slot holds the first failure the reader has not recorded yet; later ones are only counted.
  if (failure_slot_busy_.load(std::memory_order_relaxed) ||
      failure_slot_busy_.exchange(true, std::memory_order_acquire)) {
    return;
  }
  // Longer texts are cut to leave room for the closing zero.
  const std::size_t n = what == nullptr ? 0 : std::min(std::strlen(what), sizeof(failure_text_) - 1);
  if (n > 0) {
    std::memcpy(failure_text_, what, n);
  }
  failure_text_[n] = '\0';
  failure_ready_.store(true, std::memory_order_seq_cst);
}

void MouseHookCore::ReportFilterFailures(std::chrono::steady_clock::time_point now) {
  if (!failure_ready_.load(std::memory_order_acquire)) {
    return;
  }
  // The default time point means nothing has been recorded yet, so the first failure is logged
  // without waiting for the gap.
  if (last_failure_record_ != std::chrono::steady_clock::time_point{} &&
      now - last_failure_record_ < kFilterFailureRecordGap) {
    return;
  }
  const std::string text(failure_text_);
  const std::uint64_t total = filter_failures_.load(std::memory_order_relaxed);
  // If 5 failures are counted and 2 were already recorded, this record reports 3.
  const std::uint64_t since = total - failures_recorded_.exchange(total, std::memory_order_relaxed);
  // The ready flag is cleared before the slot is released. In the other order the hook thread
  // could fill the slot and set the flag in between, and this store would then wipe out that new
  // failure.
  failure_ready_.store(false, std::memory_order_relaxed);
  failure_slot_busy_.store(false, std::memory_order_release);
  last_failure_record_ = now;
  LogCorePanic(kHookCallbackTag, base::Format("filter: %s (failures=%d)", {text, since}), "");
}

void MouseHookCore::SetThreadID(std::uint32_t id) { thread_id_.store(id, std::memory_order_seq_cst); }

void MouseHookCore::InstallEnded(std::optional<base::Error> err) {
  if (!err) {
    installed_hook_.store(true);
    installed_hooks.fetch_add(1);
  }
  {
    // The result is stored before installed_ fires, so Start finds it once its wait ends.
    std::lock_guard<std::mutex> lock(mu_);
    install_err_ = std::move(err);
  }
  installed_.Fire();
}

void MouseHookCore::ThreadEnded() {
  // The exchange makes the count drop at most once, and only for a hook that was installed.
  if (installed_hook_.exchange(false)) {
    installed_hooks.fetch_sub(1);
  }
  done_.Fire();
}

bool MouseHookCore::Started() const {
  std::lock_guard<std::mutex> lock(mu_);
  return started_;
}

void MouseHookCore::SetFilter(MouseFilter filter) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!filter) {
    filter_.store(nullptr, std::memory_order_release);
    return;
  }
  // Replaced filters stay in the list, because the hook thread may still be running the one it
  // loaded before the switch.
  filters_.push_back(std::make_unique<MouseFilter>(std::move(filter)));
  filter_.store(filters_.back().get(), std::memory_order_release);
}

base::Status MouseHookCore::Start(std::chrono::steady_clock::duration install_wait) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (started_) {
      return {};
    }
    started_ = true;
  }
  if (sharing_ != HookSharing::kOwn) {
    base::Status st = MouseHookHub::Shared().Subscribe(shared_from_this(), install_wait);
    if (!st.ok()) {
      {
        // Marking the core stopped makes a later Stop, such as the one from ~MouseHook, return
        // without unsubscribing.
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = true;
        install_err_ = st.error();
      }
      done_.Fire();
    }
    installed_.Fire();
    return st;
  }
  sys::LaunchHookThread(shared_from_this());
  if (!installed_.WaitFor(install_wait)) {
    // The owner drops this hook now. A thread that installs later must not leave its hook in place for
    // the rest of the process: tell it to remove it at once, without waiting for it here.
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopped_ = true;
    }
    RequestQuit();
    return base::Error("mouse hook install timeout", &kHookInstallTimeout);
  }
  if (std::optional<base::Error> err = InstallErr()) {
    return *err;
  }
  return {};
}

base::Status MouseHookCore::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!started_ || stopped_) {
      return {};
    }
    stopped_ = true;
  }
  if (sharing_ != HookSharing::kOwn) {
    MouseHookHub::Shared().Unsubscribe(this);
    done_.Fire();
    return {};
  }
  RequestQuit();
  // Waits until ThreadEnded fires done_, so this must not be called on the hook thread itself.
  done_.Wait();
  return {};
}

void MouseHookCore::RequestQuit() {
  // The flag is set before the id is read. If the id is still 0 no quit is posted, but a thread
  // that publishes its id and then reads the flag sees the request.
  quit_.store(true, std::memory_order_seq_cst);
  if (const std::uint32_t id = thread_id_.load(std::memory_order_seq_cst); id != 0) {
    sys::QuitHookThread(id);
  }
}

std::optional<base::Error> MouseHookCore::InstallErr() const {
  std::lock_guard<std::mutex> lock(mu_);
  return install_err_;
}

std::optional<MouseEvent> MouseHookCore::TryNext() {
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  const MouseEvent ev = slots_[head % capacity_];
  // The slot is given back only after the copy, since Deliver may overwrite it as soon as head_
  // has moved.
  head_.store(head + 1, std::memory_order_release);
  return ev;
}

std::optional<MouseEvent> MouseHookCore::Next(const base::Context& ctx) {
  ReportFilterFailures();
  // A queued event is returned even when the context is already done.
  if (auto ev = TryNext()) {
    return ev;
  }
  // The cancel callback may run on the cancelling thread after this call has returned: it holds the
  // core only weakly.
  const std::weak_ptr<MouseHookCore> weak = weak_from_this();
  const std::uint64_t id = ctx.OnDone([weak] {
    if (auto core = weak.lock()) {
      core->wake_.Kick();
    }
  });
  std::optional<MouseEvent> out;
  while (!ctx.Done()) {
    // Sleep is announced before the queue is checked again. An event stored after the check then
    // finds a reader marked as sleeping and wakes it.
    wake_.WillSleep();
    const bool ready = tail_.load(std::memory_order_seq_cst) != head_.load(std::memory_order_relaxed);
    if (ready || ctx.Done()) {
      wake_.Awake();
    } else if (failure_ready_.load(std::memory_order_seq_cst)) {
      // A failure held back by the record gap brings no further wake-up, so the sleep is bounded
      // and the loop tries to record it again.
      wake_.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kFilterFailureRecordGap));
    } else {
      wake_.Wait();
    }
    ReportFilterFailures();
    if ((out = TryNext())) {
      break;
    }
  }
  ctx.RemoveOnDone(id);
  return out;
}

MouseHook::MouseHook(std::size_t capacity, std::uint32_t only_message, HookSharing sharing, MouseGate* gate,
                     ReaderWake* reader)
    : core_(std::make_shared<MouseHookCore>(capacity, only_message, sharing, gate, reader)) {}

MouseHook::~MouseHook() { (void)core_->Stop(); }

}  // namespace vantrel::platform
