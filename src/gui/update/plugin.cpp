#include "gui/update/plugin.h"

#include <utility>

#include "base/fs.h"
#include "base/task.h"
#include "base/version.h"
#include "gui/theme.h"
#include "gui/update/view.h"
#include "update/feed_settings.h"
#include "update/install.h"
#include "update/restart.h"

namespace vantrel::gui::update {
namespace {

using vantrel::update::EndForRestart;
using vantrel::update::kFeedURL;
using vantrel::update::kFirstCheckDelaySeconds;
using vantrel::update::kPublicKey;
using vantrel::update::NewSystemFetcher;
using vantrel::update::Phase;
using vantrel::update::RemoveLeftovers;
using vantrel::update::StartSuccessor;

UpdaterSettings SettingsFor(gui::Application& app, const UpdaterOptions& o) {
  UpdaterSettings s;
  s.feed_url = o.feed_url.empty() ? kFeedURL : o.feed_url;
  s.public_key = o.public_key.empty() ? kPublicKey : o.public_key;
  s.current_version = app.Version().empty() ? base::version::Version() : app.Version();
  auto exe = base::ExecutablePath();
  s.exe_path = exe.ok() ? *exe : std::string();
  return s;
}

}  // namespace

std::chrono::seconds DefaultFirstCheckDelay() { return std::chrono::seconds(kFirstCheckDelaySeconds); }

UpdaterPlugin::UpdaterPlugin(gui::Application& app, UpdaterOptions options)
    : app_(app), opts_(std::move(options)) {
  fetcher_ = opts_.fetcher ? std::move(opts_.fetcher) : NewSystemFetcher("Vantrel-Updater");
  updater_ = std::make_unique<Updater>(SettingsFor(app, opts_), *fetcher_, static_cast<UpdaterHost&>(*this));
}

UpdaterPlugin::~UpdaterPlugin() {
  timer_.Stop();
  if (win_ && !win_->IsDestroyed()) {
    win_->Destroy();
  }
}

void UpdaterPlugin::OnReady(gui::Application& /*app*/) {
  // What earlier updates left behind: the previous program, renamed aside while it still ran, and the
  // staging file of a run that ended before it could move or remove it.
  if (!updater_->settings().exe_path.empty()) {
    RemoveLeftovers(updater_->settings().exe_path);
  }
  log().Info("updater plugin registered", {{"window_language", opts_.window_language}});
  if (!opts_.automatic_checks) {
    return;
  }
  std::weak_ptr<UpdaterPlugin> weak = weak_from_this();
  timer_ = base::TimerService::Shared().After(
      opts_.first_check_delay,
      [weak] {
        if (auto self = weak.lock()) {
          self->app_.Post([weak] {
            if (auto s = weak.lock()) {
              s->AutomaticCheck();
            }
          });
        }
      },
      "update.timer");
}

void UpdaterPlugin::AutomaticCheck() {
  timer_.Reset(opts_.check_interval);
  updater_->Check(false);
}

void UpdaterPlugin::OnQuit(gui::Application& /*app*/) {
  quitting_.store(true);
  timer_.Stop();
  if (!restart_pending_) {
    updater_->Dismiss();
    return;
  }
  // The quit listeners have stopped the program in order; what remains of an orderly end would tell
  // the supervisor that the program is gone for good, so this process ends here instead, and the
  // successor that waits for it takes over.
  if (opts_.before_restart) {
    opts_.before_restart();
  }
  // The end of the main loop would take the tray icons away; without it they would linger in the
  // notification area beside the successor's.
  for (const auto& tray : app_.Trays()) {
    tray->Destroy();
  }
  log().Info("update restart", {{"version", updater_->status().latest}});
  EndForRestart();
}

void UpdaterPlugin::CheckNow() { updater_->Check(true); }

void UpdaterPlugin::Background(std::function<void()> fn) {
  // The task keeps the plugin (the updater, the fetcher) alive until it ends.
  base::Go("update", [self = shared_from_this(), fn = std::move(fn)] { fn(); });
}

void UpdaterPlugin::Post(std::function<void()> fn) {
  // After the quit nothing is posted: the application may be on its way out.
  if (quitting_.load()) {
    return;
  }
  std::weak_ptr<UpdaterPlugin> weak = weak_from_this();
  app_.Post([weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) {
      fn();
    }
  });
}

void UpdaterPlugin::ShowWindow() {
  if (!win_ || win_->IsDestroyed()) {
    win_ = gui::NewWindow(UpdaterWindowOptions());
    win_->SetTheme(app_.ShouldUseDarkColors() ? gui::Theme::Dark() : gui::Theme::Light());
    win_->SetView([this](gui::Ui& u) {
      UpdaterView(u, *updater_, [this] {
        // Not inside the frame that is being drawn: after it.
        Post([this] {
          if (win_ && !win_->IsDestroyed()) {
            win_->Destroy();
          }
        });
      });
    });
    // Once the new program is in place the window stays until this process ends.
    win_->SetCloseRequestHandler([this] { return updater_->status().phase != Phase::kRestarting; });
    win_->AddClosedListener([this] { updater_->Dismiss(); });
  }
  win_->Show();
}

void UpdaterPlugin::Redraw() {
  if (gui::Window* w = window()) {
    w->RequestRedraw();
  }
}

base::Status UpdaterPlugin::Restart(const std::string& exe_path) {
  if (base::Status s = StartSuccessor(exe_path); !s.ok()) {
    return s;
  }
  restart_pending_ = true;
  app_.Quit();
  return {};
}

base::Logger& UpdaterPlugin::log() {
  std::shared_ptr<base::Logger> l = opts_.logger ? opts_.logger() : nullptr;
  last_logger_ = l ? std::move(l) : base::Logger::Default();
  return *last_logger_;
}

base::Result<std::shared_ptr<UpdaterPlugin>> UseUpdater(gui::Application& app, UpdaterOptions options) {
  auto plugin = std::make_shared<UpdaterPlugin>(app, std::move(options));
  if (base::Status s = app.RegisterPlugin(plugin); !s.ok()) {
    return s.error();
  }
  return plugin;
}

}  // namespace vantrel::gui::update
