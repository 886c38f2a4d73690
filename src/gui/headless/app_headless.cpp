/*
 * Answers the application layer's system calls from one process-wide simulation, which also
 * records what was asked. Application objects register there when built, and their main loop
 * sleeps on a condition variable until Wake or StopLoop raises a flag. The setters change what
 * later calls return, and a configured error keeps a notification or link out of the record.
 * S().mu guards the simulation, while an application's own mu_ guards its loop flags. Some calls
 * into AppCore run with S().mu held, so they must not take it again on the same thread.
 */
#include "gui/headless/app_headless.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "base/fs.h"
#include "gui/app_internal.h"
#include "gui/autostart.h"
#include "gui/dialog.h"

namespace vantrel::gui {
namespace {

Display DefaultDisplay() { return MakeDisplay(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true); }

// Everything below mu is read and written under it. The AppCore pointers do not own their objects:
// HeadlessApp adds itself in its constructor and takes itself out in its destructor.
struct Sim {
  std::mutex mu;
  headless::Record record;
  bool notifications_supported = true;
  base::Status notification_result;
  base::Status open_result;
  std::string packaging_version;
  SaveChoice save_choice = SaveChoice::kCancel;
  std::vector<Display> displays{DefaultDisplay()};
  PixelPoint pointer;
  bool system_dark = false;
  // Lock holders by key, and every live application (for theme changes and tray look-ups).
  std::map<std::string, internal::AppCore*> locks;
  std::vector<internal::AppCore*> apps;
};

Sim& S() {
  // Allocated once and never deleted, so it can still be used by destructors that run while the
  // process exits.
  static Sim* const s = new Sim();
  return *s;
}

class HeadlessTray : public internal::NativeTray {
 public:
  base::Status Add() override { return {}; }
  base::Status Update() override { return {}; }
  void Remove() override {}
  base::Status ShowBalloon(const Notification& n) override;
};

// The common path of tray balloons and notifications without a tray; it takes S().mu itself, so
// the caller must not hold it.
base::Status Show(const Notification& n) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (!S().notification_result.ok()) {
    return S().notification_result;
  }
  S().record.notifications.push_back(n);
  return {};
}

base::Status HeadlessTray::ShowBalloon(const Notification& n) { return Show(n); }

class HeadlessApp : public internal::NativeApp {
 public:
  explicit HeadlessApp(internal::AppCore& core) : core_(core) {
    std::lock_guard<std::mutex> lock(S().mu);
    S().apps.push_back(&core_);
  }
  // Leaves the list and gives up the lock in one critical section, so SetSystemDark and
  // HandOverSecondInstance, which hold the same mutex, cannot reach a core that is going away.
  ~HeadlessApp() override {
    std::lock_guard<std::mutex> lock(S().mu);
    std::erase(S().apps, &core_);
    ReleaseLocked();
  }

  base::Status Prepare() override { return {}; }

  void Wake() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The flag keeps a wake that arrives before the loop waits. Several wakes before the next
      // pass merge into one, which is enough if DrainTasks empties the queue.
      woken_ = true;
    }
    cv_.notify_one();
  }

  base::Status RunLoop() override {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return woken_ || stop_; });
        // Stop is tested before the wake flag, so when both are set the loop ends without another
        // drain. Nothing resets stop_, so a later RunLoop returns at once.
        if (stop_) {
          return {};
        }
        woken_ = false;
      }
      // Runs after mu_ is released; a task that calls Wake or StopLoop would otherwise deadlock on
      // it.
      core_.DrainTasks();
    }
  }

  void StopLoop() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_one();
  }

  void Finish() override {
    std::lock_guard<std::mutex> lock(S().mu);
    ReleaseLocked();
  }

  // The first application to ask for a key becomes its holder and gets true. A later one gets
  // false, after its start data has been delivered to the holder while S().mu is held.
  bool AcquireLock(const std::string& key, const SecondInstance& me) override {
    std::lock_guard<std::mutex> lock(S().mu);
    auto it = S().locks.find(key);
    if (it == S().locks.end()) {
      S().locks[key] = &core_;
      key_ = key;
      return true;
    }
    // The same bytes a real second process would send.
    if (auto si = DecodeHandOver(EncodeHandOver(me))) {
      it->second->DeliverSecondInstance(std::move(*si));
    }
    return false;
  }

  bool SystemDark() override {
    std::lock_guard<std::mutex> lock(S().mu);
    return S().system_dark;
  }

  std::unique_ptr<internal::NativeTray> CreateTray(Tray&) override {
    return std::make_unique<HeadlessTray>();
  }

  bool NotificationsSupported() override {
    std::lock_guard<std::mutex> lock(S().mu);
    return S().notifications_supported;
  }

  base::Status ShowWithoutTray(const Notification& n) override { return Show(n); }

  std::string WorkingDir() override {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
  }

  std::vector<std::string> DefaultArgs() override { return {}; }

 private:
  // The caller holds S().mu. The entry is erased only if this application is its holder, and
  // clearing key_ makes the second call, from the destructor after Finish, do nothing.
  void ReleaseLocked() {
    if (!key_.empty()) {
      auto it = S().locks.find(key_);
      if (it != S().locks.end() && it->second == &core_) {
        S().locks.erase(it);
      }
      key_.clear();
    }
  }

  internal::AppCore& core_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool stop_ = false;
  std::string key_;
};

}  // namespace

namespace internal {

std::unique_ptr<NativeApp> MakeNativeApp(AppCore& core) { return std::make_unique<HeadlessApp>(core); }

std::vector<Display> NativeDisplays() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().displays;
}

std::optional<PixelPoint> NativePointer() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().pointer;
}

base::Status NativeOpenExternal(std::string_view url) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (!S().open_result.ok()) {
    return S().open_result;
  }
  S().record.opened_links.emplace_back(url);
  return {};
}

std::string NativePackagingVersion() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().packaging_version;
}

std::string DefaultAppName() {
  auto exe = base::ExecutablePath();
  if (!exe.ok()) {
    return "app";
  }
  std::string name = base::BaseName(*exe);
  // Drops only the last extension and keeps a name that merely starts with a dot: "demo.exe" gives
  // "demo", "a.b.exe" gives "a.b", and ".tool" stays whole.
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

}  // namespace internal

// Start-at-login natively: the values live in memory, one set per application object.
std::unique_ptr<RunKey> NewSystemRunKey() { return std::make_unique<MemoryRunKey>(); }

void ShowErrorBox(std::string_view title, std::string_view message) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().record.error_dialogs.push_back({std::string(title), std::string(message)});
}

SaveChoice AskSaveChanges(std::string_view title, std::string_view message, void* /*owner*/) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().record.questions.push_back({std::string(title), std::string(message)});
  // The answer is the preset one and returns at once; no dialog blocks the calling thread.
  return S().save_choice;
}

namespace headless {

// Leaves locks and apps alone, because they belong to application objects that may still be alive.
void Reset() {
  std::lock_guard<std::mutex> lock(S().mu);
  Sim& s = S();
  s.record = {};
  s.save_choice = SaveChoice::kCancel;
  s.notifications_supported = true;
  s.notification_result = {};
  s.open_result = {};
  s.packaging_version.clear();
  s.displays = {DefaultDisplay()};
  s.pointer = {};
  s.system_dark = false;
}

Record GetRecord() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().record;
}

void SetNotificationsSupported(bool supported) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().notifications_supported = supported;
}

void SetNotificationResult(base::Status result) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().notification_result = std::move(result);
}

void SetOpenExternalResult(base::Status result) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().open_result = std::move(result);
}

void SetPackagingVersion(std::string version) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().packaging_version = std::move(version);
}

void SetSaveChoice(SaveChoice choice) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().save_choice = choice;
}

void SetDisplays(std::vector<Display> displays) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().displays = std::move(displays);
}

void SetPointer(PixelPoint p) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().pointer = p;
}

void SetSystemDark(bool dark) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().system_dark = dark;
  // Runs with S().mu held, which keeps the applications in the list alive during the loop.
  for (internal::AppCore* c : S().apps) {
    c->SetSystemDark(dark);
  }
}

std::shared_ptr<Tray> FindTray(std::string_view tray_id) {
  std::vector<internal::AppCore*> apps;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // Works on a copy so that LiveTrays is called without S().mu.
    apps = S().apps;
  }
  // Applications are destroyed on the test's own thread, never while it looks for a tray.
  for (internal::AppCore* c : apps) {
    for (auto& t : c->LiveTrays()) {
      if (t->id() == tray_id) {
        return t;
      }
    }
  }
  return nullptr;
}

bool ClickMenuItem(std::string_view tray_id, std::string_view item_id) {
  // FindTray locks S().mu itself, so it has to run before the lock is taken below.
  auto tray = FindTray(tray_id);
  if (!tray) {
    return false;
  }
  auto menu = tray->menu();
  auto item = menu ? menu->Find(item_id) : nullptr;
  if (!item || item->kind() == MenuItemKind::kSeparator || !item->enabled()) {
    return false;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  // FindTray does not say which application owns the tray, so the owner is looked up again by
  // comparing pointers. If the tray has gone in the meantime, the result is false.
  for (internal::AppCore* c : S().apps) {
    for (auto& t : c->LiveTrays()) {
      if (t == tray) {
        // The lambda holds its own copy of item for the later run. True means the click was
        // queued, not that its handler has run.
        return c->Post([item] { item->Click(); });
      }
    }
  }
  return false;
}

bool HandOverSecondInstance(const std::string& key, SecondInstance si) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().locks.find(key);
  if (it == S().locks.end()) {
    return false;
  }
  it->second->DeliverSecondInstance(std::move(si));
  return true;
}

}  // namespace headless
}  // namespace vantrel::gui
