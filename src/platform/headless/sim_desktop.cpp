/*
 * Simulates mouse hooks, the cursor, held keys, monitors and the foreground window in memory. The
 * platform functions at the end find the one registered SimDesktop and forward to it, or answer
 * with an error or an empty value. Each hook thread enters itself in threads_, publishes its core
 * and waits on cv_ until it is told to quit; injected events travel through Dispatch to the
 * published cores. One mutex guards this state and is shared with the display listener. Hooks and
 * listener must end before the desktop does.
 */
#include "platform/headless/sim_desktop.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/task.h"
#include "platform/key_state.h"

namespace vantrel::platform::headless {

namespace {

std::atomic<SimDesktop*> installed{nullptr};

}  // namespace

SimDesktop::SimDesktop() {
  SimDesktop* none = nullptr;
  if (!installed.compare_exchange_strong(none, this)) {
    base::Fatal("simulated desktop: another one is installed");
  }
}

SimDesktop::~SimDesktop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A hook thread or a listener left behind would reach a desktop that is gone.
    if (!threads_.empty() || listener_ != nullptr) {
      base::Fatal("simulated desktop: destroyed with a hook or a display listener still running");
    }
  }
  installed.store(nullptr);
}

SimDesktop* SimDesktop::Installed() { return installed.load(); }

void SimDesktop::SetMonitors(std::vector<MonitorRect> monitors, std::size_t primary) {
  std::lock_guard<std::mutex> lock(mu_);
  monitors_ = std::move(monitors);
  primary_ = primary;
  if (listener_ != nullptr) {
    // Called after the list is replaced and with mu_ still held: a reader that sees the new count
    // waits in Enumerate and then gets the new monitors. The lock also keeps the listener from
    // being removed during the call.
    listener_->Changed();
  }
}

void SimDesktop::SetDisplayListenerFails(bool fails) {
  std::lock_guard<std::mutex> lock(mu_);
  listener_fails_ = fails;
}

bool SimDesktop::DisplayListenerRuns() const {
  std::lock_guard<std::mutex> lock(mu_);
  return listener_ != nullptr;
}

std::uint64_t SimDesktop::Enumerations() const {
  std::lock_guard<std::mutex> lock(mu_);
  return enumerations_;
}

namespace {

// The simulated listener: tells its hub of SetMonitors until it is destroyed.
class SimDisplayListener final : public DisplayChanges::Listener {
 public:
  // Keeps references to the desktop's mutex and listener slot, so it must be destroyed before the
  // desktop.
  SimDisplayListener(std::mutex& mu, DisplayChanges*& slot) : mu_(mu), slot_(slot) {}
  ~SimDisplayListener() override {
    // Waits for a SetMonitors in progress; once the slot is null, the hub gets no further calls
    // from the desktop. Destroying the listener while holding mu_ would deadlock.
    std::lock_guard<std::mutex> lock(mu_);
    slot_ = nullptr;
  }

 private:
  std::mutex& mu_;
  DisplayChanges*& slot_;
};

}  // namespace

base::Result<std::unique_ptr<DisplayChanges::Listener>> SimDesktop::StartDisplayListener(
    DisplayChanges& hub) {
  std::lock_guard<std::mutex> lock(mu_);
  if (listener_fails_) {
    return base::Error("create display listener window: access denied");
  }
  listener_ = &hub;
  return std::unique_ptr<DisplayChanges::Listener>(std::make_unique<SimDisplayListener>(mu_, listener_));
}

std::vector<MonitorRect> SimDesktop::Monitors() const {
  std::lock_guard<std::mutex> lock(mu_);
  return monitors_;
}

void SimDesktop::SetCursorFails(bool fails) {
  std::lock_guard<std::mutex> lock(mu_);
  cursor_fails_ = fails;
}

void SimDesktop::SetForeground(std::optional<ForegroundWindowInfo> window) {
  std::lock_guard<std::mutex> lock(mu_);
  foreground_ = std::move(window);
}

void SimDesktop::SetHookInstallDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mu_);
  install_delay_ = delay;
}

void SimDesktop::SetHookInstallError(std::optional<base::Error> err) {
  std::lock_guard<std::mutex> lock(mu_);
  install_error_ = std::move(err);
}

bool SimDesktop::MoveTo(std::int32_t x, std::int32_t y) {
  std::lock_guard<std::mutex> lock(mu_);
  x_ = x;
  y_ = y;
  return Dispatch(MouseEvent{kMouseMove, x, y, 0, false});
}

// Masking to 16 bits and shifting as unsigned keeps the sign bits of a negative delta inside the
// high word: -120 becomes 0xFF88 and travels as 0xFF880000, while 120 travels as 0x00780000.
bool SimDesktop::Wheel(int delta) {
  // The delta travels in the high word of the mouse-data word.
  return Send(kMouseWheel, static_cast<std::int32_t>(static_cast<std::uint32_t>(delta & 0xFFFF) << 16));
}

bool SimDesktop::Send(std::uint32_t message, std::int32_t mouse_data) {
  std::lock_guard<std::mutex> lock(mu_);
  return Dispatch(MouseEvent{message, x_, y_, mouse_data, false});
}

// Caller holds mu_. Offers the event to the newest hook first and stops at the first core that
// takes it, returning true; only an event nobody took counts in passed_on_. With orders 0, 1 and
// 2, the calls go 2, 1, 0, and if 1 takes the event, 0 is not called. The mutex is not recursive,
// so a Deliver that called back into the desktop on this thread would deadlock.
bool SimDesktop::Dispatch(const MouseEvent& ev) {
  std::vector<std::pair<std::uint64_t, MouseHookCore*>> hooks;
  for (const auto& [id, t] : threads_) {
    // A thread still installing has an entry but no core, and is passed over.
    if (t.core != nullptr) {
      hooks.emplace_back(t.order, t.core);
    }
  }
  std::sort(hooks.begin(), hooks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [order, core] : hooks) {
    core->CountCall();
    if (core->Deliver(ev)) {
      return true;
    }
  }
  ++passed_on_;
  return false;
}

std::size_t SimDesktop::InstalledHooks() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<std::size_t>(std::count_if(threads_.begin(), threads_.end(),
                                                [](const auto& t) { return t.second.core != nullptr; }));
}

std::size_t SimDesktop::HookThreads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_.size();
}

std::uint64_t SimDesktop::EventsPassedOn() const {
  std::lock_guard<std::mutex> lock(mu_);
  return passed_on_;
}

void SimDesktop::SetKeyHeld(std::uint16_t vk, bool held) {
  std::lock_guard<std::mutex> lock(mu_);
  if (held) {
    keys_held_.insert(vk);
  } else {
    keys_held_.erase(vk);
  }
}

bool SimDesktop::KeyHeld(std::uint16_t vk) const {
  std::lock_guard<std::mutex> lock(mu_);
  return keys_held_.count(vk) != 0;
}

CursorPoint SimDesktop::Cursor() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (cursor_fails_) {
    return {};
  }
  return {x_, y_, true};
}

MonitorRect SimDesktop::Primary() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Covers an empty monitor list as well as an index past its end.
  if (primary_ >= monitors_.size()) {
    return {};
  }
  const MonitorRect& p = monitors_[primary_];
  // Only the size is kept, with the origin moved to zero: a primary stored as {1920, 0, 4480,
  // 1440} is reported as {0, 0, 2560, 1440}.
  return {0, 0, p.right - p.left, p.bottom - p.top};
}

base::Result<std::vector<MonitorRect>> SimDesktop::Enumerate() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Counted before the check for an empty list, so failed enumerations count too.
  ++enumerations_;
  if (monitors_.empty()) {
    return base::Error("enumerate monitors: no more items");
  }
  return monitors_;
}

std::optional<ForegroundWindowInfo> SimDesktop::Foreground() const {
  std::lock_guard<std::mutex> lock(mu_);
  return foreground_;
}

// Plays the whole life of one hook thread: register, install, wait, remove. The core is called
// with mu_ released, so injections and quit requests can go on during a slow install.
void SimDesktop::RunHookThread(const std::shared_ptr<MouseHookCore>& core) {
  std::unique_lock<std::mutex> lock(mu_);
  const std::uint32_t id = next_thread_id_++;
  // Creates the entry before the install, so HookThreads counts this thread and QuitHookThread can
  // already mark it.
  threads_[id];
  // Delay and error are copied under the lock; changing them later affects only later installs.
  const std::chrono::milliseconds delay = install_delay_;
  const std::optional<base::Error> err = install_error_;
  lock.unlock();

  core->SetThreadID(id);
  if (delay.count() > 0) {
    std::this_thread::sleep_for(delay);
  }
  lock.lock();
  if (err) {
    // Erased before the core is told, so whoever learns of the failure no longer finds this thread
    // counted.
    threads_.erase(id);
    lock.unlock();
    core->InstallEnded(err);
    core->ThreadEnded();
    return;
  }
  threads_[id].core = core.get();
  // The order is given at installation, not at thread start, so a thread with a longer install
  // delay can rank as the newer hook.
  threads_[id].order = next_order_++;
  lock.unlock();
  core->InstallEnded(std::nullopt);

  // The wait tests its condition before sleeping, so a quit flagged during the install ends it at
  // once.
  lock.lock();
  // The message loop: ends at the quit request, or at once when the owner gave up meanwhile.
  cv_.wait(lock, [&] { return threads_[id].quit || core->QuitRequested(); });
  threads_.erase(id);  // the hook is removed; no injection reaches the core after this
  lock.unlock();
  core->ThreadEnded();
}

void SimDesktop::QuitHookThread(std::uint32_t thread_id) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = threads_.find(thread_id);
    // An id whose thread has already removed itself is ignored.
    if (it == threads_.end()) {
      return;
    }
    // Set under the mutex the waiter uses, so the flag cannot slip in between its test and its
    // sleep. The entry stays, because the thread erases it itself.
    it->second.quit = true;
  }
  // All hook threads share cv_, so all are woken and each checks its own flag.
  cv_.notify_all();
}

}  // namespace vantrel::platform::headless

namespace vantrel::platform {

using headless::SimDesktop;

namespace sys {

void LaunchHookThread(std::shared_ptr<MouseHookCore> core) {
  // Looked up on the calling thread, so the hook belongs to the desktop registered at launch, not
  // to one made later.
  SimDesktop* desktop = SimDesktop::Installed();
  base::Go("mouse-hook", [desktop, core = std::move(core)] {
    if (desktop != nullptr) {
      desktop->RunHookThread(core);
      return;
    }
    // Without a desktop the core gets the same two calls, in the same order, as after a failed
    // install.
    core->InstallEnded(base::Error("install mouse hook: no desktop"));
    core->ThreadEnded();
  });
}

void QuitHookThread(std::uint32_t thread_id) {
  if (SimDesktop* desktop = SimDesktop::Installed()) {
    desktop->QuitHookThread(thread_id);
  }
}

// The thread choice has no effect here: no message loop is involved, and Changed runs on whichever
// thread calls SetMonitors.
base::Result<std::unique_ptr<DisplayChanges::Listener>> StartDisplayListener(DisplayChanges& hub,
                                                                             ListenerThread /*thread*/) {
  if (SimDesktop* desktop = SimDesktop::Installed()) {
    return desktop->StartDisplayListener(hub);
  }
  return base::Error("create display listener window: no desktop");
}

}  // namespace sys

CursorPoint CursorPos() {
  SimDesktop* desktop = SimDesktop::Installed();
  return desktop != nullptr ? desktop->Cursor() : CursorPoint{};
}
bool KeyHeld(std::uint16_t vk) {
  SimDesktop* desktop = SimDesktop::Installed();
  return desktop != nullptr && desktop->KeyHeld(vk);
}
MonitorRect PrimaryMonitorRect() {
  SimDesktop* desktop = SimDesktop::Installed();
  return desktop != nullptr ? desktop->Primary() : MonitorRect{};
}
base::Result<std::vector<MonitorRect>> MonitorRects() {
  if (SimDesktop* desktop = SimDesktop::Installed()) {
    return desktop->Enumerate();
  }
  return base::Error("enumerate monitors: no desktop");
}
std::optional<ForegroundWindowInfo> ForegroundWindow() {
  SimDesktop* desktop = SimDesktop::Installed();
  return desktop != nullptr ? desktop->Foreground() : std::nullopt;
}

}  // namespace vantrel::platform
