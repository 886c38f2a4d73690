#include "app/runtime.h"

#include <set>
#include <utility>
#include <vector>

#include "action/notify.h"
#include "action/toast.h"
#include "app/activity_notes.h"
#include "app/osdwheel.h"
#include "app/settings_window.h"
#include "app/tray.h"
#include "base/fs.h"
#include "config/storage.h"
#include "gui/autostart.h"
#include "gui/theme_source.h"
#include "rule/snapshot.h"
#include "settings/window.h"

namespace vantrel::app {

Runtime::Runtime(std::shared_ptr<base::Logger> log, base::LevelVar* level, RuntimeOptions options)
    : log_(std::move(log)),
      level_(level),
      app_(*options.app),
      app_dir_(std::move(options.app_dir)),
      cfg_path_(std::move(options.cfg_path)),
      watch_interval_(options.watch_interval),
      services_(options.services),
      ctx_(base::Context::Background()),
      recorder_(
          activity_, kinds(), [this](const rule::FailureNotice& n) { TellFailure(n); }, &action::ToastSwitch),
      engine_(std::make_unique<rule::Engine>(
          log_, rule::EngineOptions{
                    .new_action = [a = services_.actions](const std::string& type) { return a->New(type); },
                    .observer = &recorder_})) {
  std::tie(ctx_, cancel_) = base::Context::WithCancel(base::Context::Background());
}

Runtime::~Runtime() { Stop(); }

gui::Notification ConfigProblemNotice(const std::string& path, const config::ReadProblem& problem,
                                      const std::string& backup, bool at_start) {
  std::string body = config::DescribeFileProblem(path, problem);
  if (!at_start) {
    body += "，仍在使用上次的规则";
  } else if (!backup.empty()) {
    body += "。原文件已另存为 " + base::BaseName(backup) + "，现使用默认规则";
  } else {
    body += "。文件未作改动，本次使用默认规则";
  }
  return gui::Notification{"Vantrel 配置文件有误", std::move(body)};
}

void Runtime::Start() {
  config::LoadResult loaded = config::LoadFile(cfg_path_);
  // The file as it was just read (or written by a repair): an edit from now on is a change to apply,
  // even one made before the watcher's thread has looked at the file.
  config::WatchStart watch_start;
  if (auto info = base::Stat(cfg_path_); info.ok()) {
    watch_start = *info;
  }
  std::optional<config::Config> cfg = std::move(loaded.config);
  std::optional<gui::Notification> start_notice;
  if (loaded.error) {
    const base::Error& err = *loaded.error;
    if (err.Is(config::kErrConfigCorrupted) || err.Is(config::kErrUnsupportedVersion)) {
      log_->Warn("config recovered to default", {{"err", err},
                                                 {"backup", loaded.backup},
                                                 {"line", loaded.problem.line},
                                                 {"column", loaded.problem.column}});
    } else {
      log_->Error("config load failed; using defaults", {{"err", err}});
      activity_.Add(ConfigUnreadNote(err, true));
      cfg = config::Default();  // not written: the file on disk is left as it is
    }
    if (loaded.problem.what != config::ReadProblem::What::kNone) {
      start_notice = ConfigProblemNotice(cfg_path_, loaded.problem, loaded.backup, true);
    }
  }
  if (!cfg) {
    cfg = config::Default();
  }
  level_->Set(base::ParseLevel(cfg->global.log_level));
  log_->Info("config loaded",
             {{"version", cfg->version}, {"rules", cfg->rules.size()}, {"enabled", cfg->global.enabled}});
  services_.capsule->Init(log_);
  engine_->SetFullscreenProvider([p = &fullscreen_] { return p->IsFullscreen(); });
  ApplyConfig(*cfg);
  osd_pointer_ = StartOSDWheel(*this, ctx_);
  watcher_ = config::StartWatch(
      ctx_, cfg_path_, watch_interval_, [this] { Reload(); }, watch_start);
  if (tray() == nullptr) {
    const std::shared_ptr<const config::Config> applied = CurrentConfig();
    SetTray(TrayMenu::Make(*this, applied ? *applied : config::Default()));
  }
  if (SettingsWindow() == nullptr) {
    SetSettingsWindow(MakeSettingsWindow(*this));
  }
  MigrateAutoStart(*this, app_.run_key(), tray());
  if (start_notice) {
    Tell(*start_notice, false);
    // The file is fine now (the defaults); the window keeps telling what happened, and offers the
    // backup, until the user saves or the file changes.
    if (settings::Window* w = SettingsWindow(); w != nullptr && !loaded.backup.empty()) {
      w->ConfigSetAside(start_notice->body, loaded.backup);
    }
  }
}

void Runtime::Tell(const gui::Notification& n, bool file_left) {
  {
    std::lock_guard<std::mutex> lock(cfg_mu_);
    config_problem_ = n.body;
  }
  activity_.Add(ConfigProblemNote(n.body));
  if (file_left && SettingsWindow() != nullptr) {
    app_.Post([this, text = n.body] {
      if (settings::Window* w = SettingsWindow()) {
        w->ConfigProblem(text);
      }
    });
  }
  if (base::Status shown = app_.ShowNotification(n); !shown.ok()) {
    log_->Warn("config problem not shown", {{"err", shown.error()}});
  }
}

void Runtime::TellFailure(const rule::FailureNotice& n) {
  if (base::Status shown = app_.ShowNotification(gui::Notification{n.title, n.body}); !shown.ok()) {
    log_->Warn("rule failure not shown", {{"rule", n.rule}, {"err", shown.error()}});
    return;
  }
  log_->Info("rule failure shown", {{"rule", n.rule}});
}

std::string Runtime::ConfigProblem() const {
  std::lock_guard<std::mutex> lock(cfg_mu_);
  return config_problem_;
}

TriggerFailures Runtime::trigger_failures() const {
  std::lock_guard<std::mutex> lock(cfg_mu_);
  return trigger_failures_;
}

void Runtime::Reload() {
  // The user may be in the middle of an edit: a file that cannot be used is left exactly as it is and
  // the rules applied last keep running until a readable version follows.
  config::LoadResult loaded = config::LoadFile(cfg_path_, config::kSettleTime, config::OnUnusable::kLeave);
  if (!loaded.ok()) {
    const base::Error err = loaded.error ? *loaded.error : base::Error("no configuration");
    if (!err.Is(config::kErrConfigUnusable)) {
      log_->Warn("config reload skipped", {{"err", err}});
      activity_.Add(ConfigUnreadNote(err, false));
      return;
    }
    log_->Warn("config not applied; the rules in use stay", {{"file", cfg_path_},
                                                             {"line", loaded.problem.line},
                                                             {"column", loaded.problem.column},
                                                             {"err", err}});
    Tell(ConfigProblemNotice(cfg_path_, loaded.problem, "", false), true);
    return;
  }
  bool mended = false;
  {
    std::lock_guard<std::mutex> lock(cfg_mu_);
    mended = !config_problem_.empty();
    config_problem_.clear();
  }
  level_->Set(base::ParseLevel(loaded.config->global.log_level));
  // A file mended back to the rules in use changes nothing, but the user who was told about it is told
  // that it is read again.
  Apply(*loaded.config, mended);
}

void Runtime::ApplyConfig(const config::Config& given) { Apply(given, false); }

void Runtime::Apply(const config::Config& given, bool note) {
  std::lock_guard<std::mutex> serial(apply_mu_);
  auto cfg = std::make_shared<const config::Config>(given);
  bool changed = true;
  {
    std::lock_guard<std::mutex> lock(cfg_mu_);
    changed = !cfg_ || *cfg_ != given;
    cfg_ = cfg;
  }
  // Every save is applied twice (by the saver and by the watcher's reload): only a change is news.
  if (changed) {
    recorder_.NewConfiguration();
  }
  services_.toasts->SetEnabled(cfg->global.notify);
  services_.capsule->SetPosition(
      cfg->global.osd.position,
      static_cast<int>(std::clamp<std::int64_t>(cfg->global.osd.margin, -1, config::kMaxOSDMargin + 1)));
  if (std::vector<std::string> problems = cfg->Validate(); !problems.empty()) {
    log_->Warn("config has invalid global settings", {{"problems", std::move(problems)}});
  }
  std::shared_ptr<const rule::Snapshot> snap = rule::BuildSnapshot(
      cfg, *services_.triggers, [a = services_.actions](const std::string& type) { return a->New(type); });
  engine_->SetSnapshot(snap);
  TriggerFailures failed;
  const int running = RestartTriggers(*snap, failed);
  {
    std::lock_guard<std::mutex> lock(cfg_mu_);
    trigger_failures_ = failed;
  }
  app_.SetThemeSource(gui::ParseThemeSource(cfg->global.theme));
  // The tray's check items follow the configuration; an open settings window learns of every applied
  // configuration (its own saves included), and then of the triggers that failed with it, on the GUI
  // thread, where it lives.
  if (TrayMenu* t = tray()) {
    t->Sync(*cfg);
  }
  if (SettingsWindow() != nullptr) {
    app_.Post([this, applied = *cfg, failed] {
      if (settings::Window* w = SettingsWindow()) {
        w->ConfigApplied(applied);
        w->TriggersFailed(failed);
      }
    });
  }
  if (failed.empty()) {
    log_->Info("rules applied",
               {{"active", snap->rules.size()}, {"bad", snap->bad_count}, {"triggers", running}});
  } else {
    log_->Warn("rules applied", {{"active", snap->rules.size()},
                                 {"bad", snap->bad_count},
                                 {"triggers", running},
                                 {"failed", failed.size()}});
  }
  if (changed || note) {
    activity_.Add(AppliedNote(*snap, running));
  }
}

int Runtime::RestartTriggers(const rule::Snapshot& snap, TriggerFailures& failed) {
  // When several enabled rules share a key, the last in snapshot order names the trigger; all of them
  // lose it when it fails.
  std::map<std::string, const config::Rule*> wanted;
  std::map<std::string, std::vector<std::string>> users;
  for (const config::Rule* r : snap.rules) {
    if (r->enabled) {
      const std::string key = rule::TriggerKey(r->trigger.type, r->trigger.params);
      wanted[key] = r;
      users[key].push_back(r->id);
    }
  }
  const auto fail = [&](const std::string& key, const base::Error& err) {
    for (const std::string& id : users[key]) {
      failed.emplace(id, err);
    }
  };
  std::lock_guard<std::mutex> lock(trig_mu_);
  for (auto it = triggers_.begin(); it != triggers_.end();) {
    if (wanted.count(it->first) != 0) {
      ++it;
      continue;
    }
    if (base::Status st = it->second->Stop(); !st.ok()) {
      log_->Warn("trigger stop failed", {{"type", it->second->ID()}, {"err", st.error()}});
    }
    it = triggers_.erase(it);
  }
  // Once stop has begun nothing new may start: stop cancels the context before it takes this lock.
  if (!ctx_.Done()) {
    for (const auto& [key, r] : wanted) {
      if (triggers_.count(key) != 0) {
        continue;
      }
      auto made = services_.triggers->New(r->trigger.type, r->trigger.params);
      if (!made.ok()) {
        log_->Error("trigger instantiate failed", {{"type", r->trigger.type}, {"err", made.error()}});
        fail(key, made.error());
        activity_.Add(TriggerNote(*r, made.error(), *services_.triggers));
        continue;
      }
      rule::Engine* engine = engine_.get();
      if (base::Status st =
              (*made)->Start(ctx_, [engine](const trigger::Event& ev) { engine->HandleEvent(ev); });
          !st.ok()) {
        log_->Error("trigger start failed", {{"type", r->trigger.type}, {"err", st.error()}});
        fail(key, st.error());
        activity_.Add(TriggerNote(*r, st.error(), *services_.triggers));
        continue;
      }
      triggers_.emplace(key, std::move(*made));
      log_->Info("trigger started", {{"type", r->trigger.type}, {"rule", r->id}});
    }
  }
  if (triggers_.empty()) {
    log_->Warn("no triggers started; check rule configuration");
  }
  return static_cast<int>(triggers_.size());
}

void Runtime::Stop() {
  std::call_once(stop_once_, [this] {
    cancel_();
    watcher_.Join();  // a reload in progress finishes first; it cannot start triggers any more
    {
      std::lock_guard<std::mutex> lock(trig_mu_);
      for (auto& [key, t] : triggers_) {
        if (base::Status st = t->Stop(); !st.ok()) {
          log_->Warn("trigger stop failed", {{"type", t->ID()}, {"err", st.error()}});
        }
      }
      triggers_.clear();
    }
    engine_->Wait();
    osd_pointer_.reset();  // its tasks have ended with the context; this waits for them and the hook
    // Software dimming stands in for monitors that did not answer while the program ran; it must not
    // outlive the program (the next run, or the user, would find a dark screen with nothing to undo
    // it). The change a rule queued last goes first, or it could dim the screen again afterwards.
    services_.brightness_queue->WaitIdle();
    if (base::Status st = services_.brightness->RestoreGamma(); !st.ok()) {
      log_->Warn("gamma restore failed", {{"err", st.error()}});
    }
    log_->Info("runtime stopped");
  });
}

std::shared_ptr<const config::Config> Runtime::CurrentConfig() const {
  std::lock_guard<std::mutex> lock(cfg_mu_);
  return cfg_;
}

void Runtime::ShowSettings() {
  if (settings::Window* w = SettingsWindow()) {
    w->Show();  // posts to the GUI thread itself
  }
}

void Runtime::ShowActivity() {
  app_.Post([this] {
    if (settings::Window* w = SettingsWindow()) {
      w->ShowPage(settings::kActivityPage);
    }
  });
}

void Runtime::SetTray(std::unique_ptr<TrayMenu> tray) { tray_.store(std::move(tray)); }

void Runtime::SetSettingsWindow(std::unique_ptr<settings::Window> window) {
  settings_.store(std::move(window));
}

void Runtime::SetLogLevel(const std::string& text) { level_->Set(base::ParseLevel(text)); }

}  // namespace vantrel::app
