// Simulated hotkey ports: one message queue per port, registrations in a process-wide table.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "trigger/hotkey.h"
#include "trigger/hotkey_headless.h"
#include "trigger/hotkey_port.h"

namespace vantrel::trigger {
namespace {

using Combo = std::pair<std::uint32_t, std::uint16_t>;

// The whole simulated system. `mu` guards every field. A queue exists exactly as long as its port,
// so a missing entry means the thread can no longer be reached. `owners` maps a combination to the
// port that registered it; `taken` holds those refused on behalf of another program.
struct Sim {
  std::mutex mu;
  std::condition_variable cv;
  std::uint32_t next_id = 1;
  std::map<std::uint32_t, std::deque<HotkeyPort::Message>> queues;
  std::map<Combo, std::uint32_t> owners;
  std::set<Combo> taken;
  int stray_quits = 0;
};

Sim& S() {
  // Never deleted, so a port that closes while the process is ending still finds a live mutex and
  // tables.
  static Sim* const s = new Sim();
  return *s;
}

class HeadlessHotkeyPort : public HotkeyPort {
 public:
  HeadlessHotkeyPort() {
    std::lock_guard<std::mutex> lock(S().mu);
    // Ids start at 1, which keeps them apart from the 0 that HotkeyTrigger uses for no thread.
    id_ = S().next_id++;
    // Indexing creates the empty queue, so a quit posted before the first Next is kept.
    S().queues[id_];
  }
  ~HeadlessHotkeyPort() override {
    std::lock_guard<std::mutex> lock(S().mu);
    S().queues.erase(id_);
    // Closing a port also frees what it still holds, so an early return in its user leaves no
    // combination registered.
    std::erase_if(S().owners, [this](const auto& e) { return e.second == id_; });
  }

  std::uint32_t ThreadId() const override { return id_; }

  base::Status Register(std::uint32_t mods, std::uint16_t vk) override {
    std::lock_guard<std::mutex> lock(S().mu);
    const Combo c{mods, vk};
    // A combination this same port already owns is refused as well.
    if (S().taken.count(c) != 0 || S().owners.count(c) != 0) {
      return base::Error("register hotkey: Hot key is already registered.", &kHotkeyTaken);
    }
    S().owners[c] = id_;
    return {};
  }

  void Unregister() override {
    std::lock_guard<std::mutex> lock(S().mu);
    std::erase_if(S().owners, [this](const auto& e) { return e.second == id_; });
  }

  Message Next() override {
    std::unique_lock<std::mutex> lock(S().mu);
    // The reference stays valid while the wait releases the lock: other ports coming and going do
    // not move a std::map element.
    auto& q = S().queues[id_];
    S().cv.wait(lock, [&] { return !q.empty(); });
    const Message m = q.front();
    q.pop_front();
    return m;
  }

 private:
  std::uint32_t id_ = 0;
};

// The caller holds `mu`, which is not recursive, so this must not lock it again.
bool PostLocked(std::uint32_t id, HotkeyPort::Message m) {
  auto it = S().queues.find(id);
  if (it == S().queues.end()) {
    return false;
  }
  it->second.push_back(m);
  // All ports wait on one condition variable; waking a single waiter could pick the wrong port and
  // leave the message unread.
  S().cv.notify_all();
  return true;
}

}  // namespace

std::unique_ptr<HotkeyPort> OpenHotkeyPort() { return std::make_unique<HeadlessHotkeyPort>(); }

void PostHotkeyQuit(std::uint32_t thread_id) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (!PostLocked(thread_id, HotkeyPort::Message::kQuit)) {
    ++S().stray_quits;
  }
}

namespace headless {

bool PressHotkey(std::uint32_t mods, std::uint16_t vk) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().owners.find({mods, vk});
  return it != S().owners.end() && PostLocked(it->second, HotkeyPort::Message::kHotkey);
}

bool IsHotkeyRegistered(std::uint32_t mods, std::uint16_t vk) {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().owners.count({mods, vk}) != 0;
}

void SetHotkeyTakenElsewhere(std::uint32_t mods, std::uint16_t vk, bool taken) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Affects later registrations only: a port that already owns the combination keeps it and still
  // gets its presses.
  if (taken) {
    S().taken.insert({mods, vk});
  } else {
    S().taken.erase({mods, vk});
  }
}

int OpenHotkeyPorts() {
  std::lock_guard<std::mutex> lock(S().mu);
  return static_cast<int>(S().queues.size());
}

int StrayHotkeyQuits() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().stray_quits;
}

}  // namespace headless
}  // namespace vantrel::trigger
