/*
 * Runs the application's lifecycle around one native event loop. Application is the public face
 * and AppCore holds the shared state, so trays can keep the core alive through a shared pointer.
 * Work from other threads goes through Post into a queue that DrainTasks empties. Run prepares the
 * native side, announces readiness, blocks in the loop and then tears everything down, while Quit
 * queues the notifications that end it. State is guarded by mu, and listeners are copied under it
 * but called after it is released, so they may call back into these methods.
 */
#include "gui/app.h"

#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "base/task.h"
#include "base/text.h"
#include "gui/app_internal.h"
#include "gui/autostart.h"
#include "gui/bitmap.h"

namespace vantrel::gui {

using internal::AppCore;

namespace internal {

AppCore::AppCore() : name(DefaultAppName()) {
  // Native comes first because the starting theme is read from it. The value is stored directly
  // rather than through UpdateDarkLocked, so no theme notification is queued for it.
  native = MakeNativeApp(*this);
  system_dark = native->SystemDark();
  dark = EffectiveDark(theme_source, system_dark);
}

AppCore::~AppCore() {
  // Closing the queue before native goes away makes a later Post fail at the push instead of
  // reaching Wake on a null pointer.
  queue.Close();
  native.reset();
}

// Returns false once the queue is closed, and fn is then dropped. It does not take mu, which lets
// UpdateDarkLocked call it with mu held. The push comes before the wake so that the woken loop
// finds the task.
bool AppCore::Post(std::function<void()> fn) {
  if (!queue.Push(std::move(fn))) {
    return false;
  }
  native->Wake();
  return true;
}

void AppCore::DrainTasks() {
  // The flag is tested before each pop, so when a task runs BeginQuit, this loop takes nothing
  // further and leaves later tasks in the queue. An empty task means that there is nothing left to
  // run.
  while (!stopping.load()) {
    MainLoopQueue::Task t = queue.Pop();
    if (!t) {
      return;
    }
    base::RunGuarded("gui.post", t);
  }
}

void AppCore::BeginQuit() {
  std::vector<std::function<void()>> listeners;
  std::vector<std::shared_ptr<Plugin>> plugs;
  {
    std::lock_guard<std::mutex> lock(mu);
    // The flag lets the notifications go out once: a second queued Quit returns here. Run also
    // sets it after the loop, which shuts out late calls in the same way.
    if (quitting) {
      return;
    }
    quitting = true;
    listeners = quit_listeners;
    plugs = plugins;
  }
  for (auto& l : listeners) {
    base::RunGuarded("gui.onQuit", l);
  }
  for (auto& p : plugs) {
    base::RunGuarded("gui.plugin.onQuit", [&] { p->OnQuit(*owner); });
  }
  // Set after the listeners and plugins have run, since they are part of the quit, and before
  // StopLoop so that draining ends as well.
  stopping.store(true);
  native->StopLoop();
}

void AppCore::DeliverSecondInstance(SecondInstance si) {
  Post([this, si = std::move(si)] {
    std::vector<std::function<void(const SecondInstance&)>> listeners;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Copied when the task runs, not when it is posted, so a listener added in between is still
      // called. One added by a listener waits for the next delivery.
      listeners = second_instance_listeners;
    }
    for (auto& l : listeners) {
      base::RunGuarded("gui.onSecondInstance", [&] { l(si); });
    }
  });
}

// The caller must hold mu. Listeners hear of a change in the effective value, not of each change
// to its inputs. The value is captured, so going from light to dark and back before the queue
// drains yields true, then false.
void AppCore::UpdateDarkLocked() {
  const bool now = EffectiveDark(theme_source, system_dark);
  if (now == dark) {
    return;
  }
  dark = now;
  // Posted while `mu` is held so that the listeners see the changes in the order they happened.
  Post([this, now] {
    std::vector<std::function<void(bool)>> listeners;
    {
      std::lock_guard<std::mutex> lock(mu);
      listeners = theme_listeners;
    }
    for (auto& l : listeners) {
      base::RunGuarded("gui.onThemeUpdated", [&] { l(now); });
    }
  });
}

void AppCore::SetSystemDark(bool d) {
  std::lock_guard<std::mutex> lock(mu);
  system_dark = d;
  UpdateDarkLocked();
}

std::vector<std::shared_ptr<Tray>> AppCore::LiveTrays() {
  // References are taken under the lock but dropped outside it: dropping the last one destroys the
  // tray, which comes back here through ForgetTray.
  std::vector<std::shared_ptr<Tray>> all;
  {
    std::lock_guard<std::mutex> lock(mu);
    for (auto& e : trays) {
      all.push_back(e.second.lock());
    }
  }
  std::vector<std::shared_ptr<Tray>> out;
  for (auto& t : all) {
    if (t && !t->destroyed()) {
      out.push_back(t);
    }
  }
  return out;
}

void AppCore::ForgetTray(const Tray* t) {
  std::lock_guard<std::mutex> lock(mu);
  std::erase_if(trays, [t](const auto& e) { return e.first == t || e.second.expired(); });
}

base::Result<std::shared_ptr<Tray>> AppCore::CreateTray(TrayOptions o) {
  // The prefix is shared by the failures below, so each error names the tray.
  const std::string step = base::Format("create tray %q", {o.id});
  for (const auto& t : LiveTrays()) {
    if (t->id() == o.id) {
      return base::Error(step + ": identifier already in use");
    }
  }
  // Decoding precedes Prepare, so a bad image fails before any native work is done.
  auto image = DecodeImage(o.image_png);
  if (!image.ok()) {
    return base::Error::Wrap(step, image.error());
  }
  if (base::Status st = native->Prepare(); !st.ok()) {
    return base::Error::Wrap(step, st.error());
  }
  // The tray shares ownership of the core, which requires the core itself to be held by a
  // shared_ptr, as Application does.
  std::shared_ptr<Tray> tray(new Tray(o.id, shared_from_this()));
  tray->tooltip_ = std::move(o.tooltip);
  tray->menu_ = std::move(o.menu);
  tray->image_ = std::move(*image);
  {
    // The tray is declared outside this block, so on a failed Add the lock is released before the
    // tray holding that mutex is destroyed. Nor is mu held here, which matters because destroying
    // a tray calls ForgetTray, and that locks mu.
    std::lock_guard<std::mutex> lock(tray->native_mu_);
    tray->native_ = native->CreateTray(*tray);
    if (base::Status st = tray->native_->Add(); !st.ok()) {
      tray->native_.reset();
      tray->destroyed_.store(true);
      return base::Error::Wrap(step, st.error());
    }
  }
  std::lock_guard<std::mutex> lock(mu);
  // Stored as a weak reference, so the list does not keep a tray alive. The raw pointer is the key
  // ForgetTray compares when the weak reference can no longer be locked.
  trays.emplace_back(tray.get(), tray);
  return tray;
}

base::Status AppCore::ShowNotification(const Notification& n) {
  if (!native->NotificationsSupported()) {
    return base::Error("show notification: notifications are not supported");
  }
  // Notifications are shown one at a time. This is a separate mutex because LiveTrays locks mu.
  std::lock_guard<std::mutex> lock(notify_mu);
  base::Status st;
  const auto live = LiveTrays();
  if (live.empty()) {
    st = native->ShowWithoutTray(n);
  } else {
    // The earliest created tray still alive shows the balloon: with A and B created in that order
    // and A destroyed, B is used. The live vector keeps it from being freed during the call.
    st = live.front()->ShowBalloon(n);
  }
  if (!st.ok()) {
    return base::Error::Wrap("show notification", st.error());
  }
  return {};
}

}  // namespace internal

Application::Application() : Application(NewSystemRunKey()) {}

Application::Application(std::shared_ptr<RunKey> run_key)
    : core_(std::make_shared<AppCore>()), run_key_(std::move(run_key)) {
  core_->owner = this;
}

Application::~Application() {
  // A caller may still hold trays, and with them the core, after this object is gone, so they are
  // destroyed explicitly here.
  for (auto& t : core_->LiveTrays()) {
    t->Destroy();
  }
}

void Application::SetName(std::string name) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->name = std::move(name);
}

std::string Application::Name() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->name;
}

void Application::SetIdentifier(std::string id) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->identifier = std::move(id);
}

std::string Application::Identifier() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->identifier;
}

void Application::SetVersion(std::string version) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->version = std::move(version);
  core_->version_set = true;
}

std::string Application::Version() const {
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    // A separate flag, so a version explicitly set to an empty string is returned as such and does
    // not fall back to the packaging version.
    if (core_->version_set) {
      return core_->version;
    }
  }
  return PackagingVersion();
}

void Application::SetUserDataPath(std::string path) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->user_data = std::move(path);
}

std::string Application::UserDataPath() const {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    // An empty path counts as unset, so setting one brings back the default, which follows the
    // current name.
    if (!core_->user_data.empty()) {
      return core_->user_data;
    }
    name = core_->name;
  }
#ifdef _WIN32
  const auto base_dir = base::Getenv("APPDATA");
#else
  auto base_dir = base::Getenv("XDG_CONFIG_HOME");
  if (!base_dir || base_dir->empty()) {
    // The fallback applies when XDG_CONFIG_HOME is missing or empty. With HOME=/home/user and the
    // name demo, the result is /home/user/.config/demo.
    if (auto home = base::Getenv("HOME"); home && !home->empty()) {
      base_dir = base::JoinPath(*home, ".config");
    }
  }
#endif
  // Without a base directory the result is an empty string, which callers must check before using
  // it as a path.
  if (!base_dir || base_dir->empty()) {
    return {};
  }
  return base::JoinPath(*base_dir, name);
}

void Application::SetCommandLine(std::vector<std::string> args) {
  const bool marker = StripOpenedAtLogin(args);
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->args = std::move(args);
  core_->opened_at_login = marker;
  core_->args_set = true;
}

std::vector<std::string> Application::Args() const {
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    if (core_->args_set) {
      return core_->args;
    }
  }
  std::vector<std::string> args = core_->native->DefaultArgs();
  const bool marker = StripOpenedAtLogin(args);
  std::lock_guard<std::mutex> lock(core_->mu);
  // Checked again because mu was free while the defaults were fetched. If SetCommandLine or
  // another Args call stored a list meanwhile, that one is kept and this one discarded.
  if (!core_->args_set) {
    core_->args = std::move(args);
    core_->opened_at_login = marker;
    core_->args_set = true;
  }
  return core_->args;
}

bool Application::OpenedAtLogin() const {
  (void)Args();
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->opened_at_login;
}

bool Application::RequestSingleInstanceLock() {
  // Holds off concurrent requests for the whole attempt. mu cannot serve for this, because Args
  // locks it.
  std::lock_guard<std::mutex> serial(core_->lock_mu);
  std::string key;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    // The first outcome sticks, refusal included, so changing the name or identifier afterwards
    // does not lead to another attempt under a new key.
    if (core_->lock_held || core_->lock_refused) {
      return core_->lock_held;
    }
    key = SingleInstanceKey(core_->name, core_->identifier);
  }
  SecondInstance me{Args(), core_->native->WorkingDir()};
  const bool held = core_->native->AcquireLock(key, me);
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->lock_held = held;
  core_->lock_refused = !held;
  return held;
}

bool Application::HasSingleInstanceLock() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->lock_held;
}

void Application::OnSecondInstance(std::function<void(const SecondInstance&)> listener) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->second_instance_listeners.push_back(std::move(listener));
}

void Application::OnAllWindowsClosed(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->all_closed_listeners.push_back(std::move(listener));
}

void Application::OnQuit(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->quit_listeners.push_back(std::move(listener));
}

// Never calls fn directly: before readiness it is stored for Run, and afterwards it goes through
// the queue.
void Application::WhenReady(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    if (!core_->ready) {
      core_->ready_fns.push_back(std::move(fn));
      return;
    }
  }
  core_->Post(std::move(fn));
}

bool Application::IsReady() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->ready;
}

base::Status Application::Run() {
  AppCore& c = *core_;
  {
    std::lock_guard<std::mutex> lock(c.mu);
    // The loop runs at most once per object. A failed Prepare also ends in kEnded, so it cannot be
    // retried.
    if (c.loop_state != AppCore::LoopState::kNotStarted) {
      return base::Error("main loop already ran");
    }
    c.loop_state = AppCore::LoopState::kRunning;
    c.gui_thread = std::this_thread::get_id();
  }
  base::Status st = c.native->Prepare();
  if (st.ok()) {
    std::vector<std::function<void()>> fns;
    std::vector<std::shared_ptr<Plugin>> plugs;
    {
      std::lock_guard<std::mutex> lock(c.mu);
      // Setting ready and taking both lists under one lock leaves no gap: a concurrent WhenReady
      // or RegisterPlugin either gets into these lists or sees ready and posts its own call.
      c.ready = true;
      fns.swap(c.ready_fns);
      plugs = c.plugins;
    }
    // These run before the loop starts. A Quit from one of them is only queued, so the remaining
    // callbacks and the plugins still get their turn.
    for (auto& fn : fns) {
      base::RunGuarded("gui.whenReady", fn);
    }
    for (auto& p : plugs) {
      base::RunGuarded("gui.plugin.onReady", [&] { p->OnReady(*this); });
    }
    st = c.native->RunLoop();
  } else {
    st = base::Error::Wrap("start main loop", st.error());
  }
  {
    std::lock_guard<std::mutex> lock(c.mu);
    c.loop_state = AppCore::LoopState::kEnded;
    c.gui_thread = {};
    c.quitting = true;
  }
  // The queue is closed before trays and native are taken down, so a Post made during teardown
  // returns false and does not wake a finished loop.
  c.stopping.store(true);
  c.queue.Close();
  for (auto& t : c.LiveTrays()) {
    t->Destroy();
  }
  c.native->Finish();
  {
    std::lock_guard<std::mutex> lock(c.mu);
    c.lock_held = false;
  }
  return st;
}

void Application::Quit() {
  AppCore* c = core_.get();
  // Posting keeps quit listeners out of the caller's stack. The pointer is raw because a shared
  // one, stored in the core's own queue, would keep the core alive in a cycle.
  c->Post([c] { c->BeginQuit(); });
}

bool Application::Post(std::function<void()> fn) { return core_->Post(std::move(fn)); }

bool Application::IsGuiThread() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->loop_state == AppCore::LoopState::kRunning && core_->gui_thread == std::this_thread::get_id();
}

void Application::WindowOpened() {
  std::lock_guard<std::mutex> lock(core_->mu);
  ++core_->windows;
}

void Application::WindowClosed() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    // The count stays at zero on an unmatched close, which still goes on to notify. After two
    // opens, the first close leaves 1 and returns, and the second reaches 0.
    if (core_->windows > 0) {
      --core_->windows;
    }
    if (core_->windows != 0) {
      return;
    }
    listeners = core_->all_closed_listeners;
  }
  // Quitting is the default only while no listener is registered; with one, the decision to quit
  // is left to it.
  if (listeners.empty()) {
    Quit();
    return;
  }
  for (auto& l : listeners) {
    base::RunGuarded("gui.onAllWindowsClosed", l);
  }
}

void Application::SetThemeSource(ThemeSource source) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->theme_source = source;
  core_->UpdateDarkLocked();
}

ThemeSource Application::GetThemeSource() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return core_->theme_source;
}

bool Application::ShouldUseDarkColors() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  return EffectiveDark(core_->theme_source, core_->system_dark);
}

void Application::OnThemeUpdated(std::function<void(bool)> listener) {
  std::lock_guard<std::mutex> lock(core_->mu);
  core_->theme_listeners.push_back(std::move(listener));
}

base::Status Application::RegisterPlugin(const std::shared_ptr<Plugin>& plugin) {
  if (!plugin) {
    return base::Error("register plugin: no plugin");
  }
  const std::string name = plugin->Name();
  bool ready = false;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    for (const auto& p : core_->plugins) {
      // Name is called here with mu held, so a plugin's implementation must not call back into
      // methods that lock it.
      if (p->Name() == name) {
        return base::Error(base::Format("register plugin %q: already registered", {name}));
      }
    }
    core_->plugins.push_back(plugin);
    ready = core_->ready;
  }
  if (ready) {
    // A plugin registered after readiness gets OnReady through the queue, and the captured
    // shared_ptr keeps it alive until then.
    core_->Post([this, plugin] { plugin->OnReady(*this); });
  }
  return {};
}

std::shared_ptr<Plugin> Application::FindPlugin(std::string_view name) const {
  std::lock_guard<std::mutex> lock(core_->mu);
  for (const auto& p : core_->plugins) {
    if (p->Name() == name) {
      return p;
    }
  }
  return nullptr;
}

base::Result<std::shared_ptr<Tray>> Application::CreateTray(TrayOptions options) {
  return core_->CreateTray(std::move(options));
}

std::vector<std::shared_ptr<Tray>> Application::Trays() const { return core_->LiveTrays(); }

bool Application::NotificationsSupported() const { return core_->native->NotificationsSupported(); }

base::Status Application::ShowNotification(const Notification& n) { return core_->ShowNotification(n); }

std::string Application::LoginItemName() const {
  std::lock_guard<std::mutex> lock(core_->mu);
  // The login entry is looked up under this string, so changing the name or identifier later makes
  // OpenAtLogin look for a different entry.
  return core_->identifier.empty() ? core_->name : core_->identifier;
}

bool Application::OpenAtLogin() const {
  auto exe = base::ExecutablePath();
  // An unknown executable path reads as not enabled, whereas SetOpenAtLogin reports it as an
  // error.
  return exe.ok() && LoginItemEnabled(*run_key_, LoginItemName(), *exe);
}

base::Status Application::SetOpenAtLogin(bool on) {
  auto exe = base::ExecutablePath();
  if (!exe.ok()) {
    return base::Error::Wrap("open at login", exe.error());
  }
  return SetLoginItem(*run_key_, LoginItemName(), *exe, on);
}

std::string PackagingVersion() { return internal::NativePackagingVersion(); }

}  // namespace vantrel::gui
