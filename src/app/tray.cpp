/*
 * Builds the tray icon with its menu and carries out the menu's commands. Make ties menu items to
 * callbacks that reach the TrayMenu handlers, the Runtime or the application. The engine switch
 * goes through the configuration file and then ApplyConfig, while the login switch goes straight
 * to the application's login setting. Sync works the other way, bringing the boxes and tooltip
 * into line with a given configuration and the current login setting. MigrateAutoStart replaces an
 * old login entry with the new one and can tick the box of an existing menu.
 */
#include "app/tray.h"

#include <exception>

#include "app/runtime.h"
#include "app/updates.h"
#include "base/fs.h"
#include "base/version.h"
#include "config/problem.h"
#include "config/storage.h"
#include "gui/app.h"
#include "gui/dialog.h"
#include "gui/icon.h"
#include "platform/shell.h"

namespace vantrel::app {

// A default result means there was nothing to migrate, which is not an error. Errors come only
// from reading or deleting the entry.
base::Result<LegacyAutoStart> MigrateLegacyAutoStart(gui::RunKey& key) {
  auto value = key.Get(kLegacyAutoStartValue);
  if (!value.ok()) {
    return base::Error::Wrap("query legacy autostart value", value.error());
  }
  // has_value() must be tested first, since the later tests dereference the value. An entry that
  // is empty or carries the marker stays in the registry.
  if (!value->has_value() || (*value)->empty() || gui::HasOpenedAtLoginMarker(**value)) {
    return LegacyAutoStart{};
  }
  if (base::Status st = key.Delete(kLegacyAutoStartValue); !st.ok()) {
    return base::Error::Wrap("delete legacy autostart value", st.error());
  }
  // The entry is gone by now, so the result carries its text to let the caller write it back.
  return LegacyAutoStart{true, **value};
}

void MigrateAutoStart(Runtime& rt, gui::RunKey& key, TrayMenu* tray) {
  base::Logger& log = *rt.logger();
  auto migrated = MigrateLegacyAutoStart(key);
  if (!migrated.ok()) {
    log.Warn("legacy autostart cleanup failed", {{"err", migrated.error()}});
    return;
  }
  if (!migrated->removed) {
    return;
  }
  log.Info("legacy autostart entry removed");
  gui::Application& app = rt.application();
  // Login start is already on, so removing the old entry was all that was needed.
  if (app.OpenAtLogin()) {
    return;
  }
  if (base::Status st = app.SetOpenAtLogin(true); !st.ok()) {
    log.Warn("migrate autostart: enable failed", {{"err", st.error()}});
    // The old entry still starts the program at login; losing both would end that silently.
    (void)key.Set(kLegacyAutoStartValue, migrated->data);
    return;
  }
  // A menu built before the migration read the login setting while it was still off, so its box
  // needs ticking here.
  if (tray != nullptr) {
    tray->SetAutoStartChecked(true);
  }
  log.Info("autostart migrated to new entry");
}

std::unique_ptr<TrayMenu> TrayMenu::Make(Runtime& rt, const config::Config& cfg) {
  std::unique_ptr<TrayMenu> t(new TrayMenu(rt));
  // Callbacks hold the raw address, which stays the same when the unique_ptr is returned. They may
  // run only while that TrayMenu lives.
  TrayMenu* self = t.get();
  gui::Application& app = rt.application();
  using gui::MenuItemKind;
  std::vector<gui::MenuItemOptions> items;
  items.push_back({"enabled", "启用规则引擎", MenuItemKind::kCheckbox, cfg.global.enabled, false,
                   [self](gui::MenuItem& i) { self->ToggleEnabled(i.checked()); }});
  items.push_back({"auto_start", "开机自启", MenuItemKind::kCheckbox, app.OpenAtLogin(), false,
                   [self](gui::MenuItem& i) { self->ToggleAutoStart(i.checked()); }});
  items.push_back({"", "", MenuItemKind::kSeparator, false, false, nullptr});
  items.push_back({"settings", "设置…", MenuItemKind::kNormal, false, false,
                   [&rt](gui::MenuItem&) { rt.ShowSettings(); }});
  // Exceptions from the update check are logged here and do not pass into the menu code that runs
  // the callback.
  items.push_back({"check_update", "检查更新…", MenuItemKind::kNormal, false, false, [&rt](gui::MenuItem&) {
                     try {
                       CheckForUpdates(rt);
                     } catch (const std::exception& e) {
                       rt.logger()->Error("check for updates panicked", {{"err", e.what()}});
                     } catch (...) {
                       rt.logger()->Error("check for updates panicked", {{"err", "unknown"}});
                     }
                   }});
  items.push_back({"open_config", "打开配置文件", MenuItemKind::kNormal, false, false,
                   [self](gui::MenuItem&) { self->OpenConfigFile(); }});
  items.push_back({"open_dir", "打开配置目录", MenuItemKind::kNormal, false, false,
                   [self](gui::MenuItem&) { self->OpenConfigDir(); }});
  items.push_back({"open_log", "查看日志", MenuItemKind::kNormal, false, false,
                   [self](gui::MenuItem&) { self->OpenLog(); }});
  items.push_back({"", "", MenuItemKind::kSeparator, false, false, nullptr});
  items.push_back(
      {"version", "版本 " + base::version::Version(), MenuItemKind::kNormal, false, true, nullptr});
  items.push_back(
      {"quit", "退出", MenuItemKind::kNormal, false, false, [&app](gui::MenuItem&) { app.Quit(); }});

  std::shared_ptr<gui::Menu> menu = gui::Menu::Create(std::move(items));
  auto tray = app.CreateTray({"main", gui::TrayGearPng(), false, "", TrayTooltip(cfg.global.enabled), menu});
  // On failure the user is told, the application is asked to quit and the caller gets null, so the
  // result must be checked before use.
  if (!tray.ok()) {
    rt.logger()->Error("tray creation failed", {{"err", tray.error()}});
    gui::ShowErrorBox("Vantrel", "托盘图标创建失败：" + tray.error().message());
    app.Quit();
    return nullptr;
  }
  t->tray_ = *tray;
  // These ids must match the ones given to the items above, or the handlers lose their way to the
  // checkboxes.
  t->enabled_ = menu->Find("enabled");
  t->auto_start_ = menu->Find("auto_start");
  rt.logger()->Info("tray created");
  return t;
}

// Make and Sync both take the text from here, so the tooltip reads the same at creation and after
// an update.
std::string TrayTooltip(bool engine_on) {
  return engine_on ? "Vantrel · 规则引擎运行中" : "Vantrel · 规则引擎已暂停";
}

void TrayMenu::Sync(const config::Config& cfg) {
  if (enabled_) {
    enabled_->SetChecked(cfg.global.enabled);
  }
  if (tray_) {
    (void)tray_->SetTooltip(TrayTooltip(cfg.global.enabled));
  }
  SetAutoStartChecked(rt_.application().OpenAtLogin());
}

void TrayMenu::SetAutoStartChecked(bool on) {
  if (auto_start_) {
    auto_start_->SetChecked(on);
  }
}

// Logs the error under a short record name and shows the user a separate text. It returns void,
// which lets a handler report and leave in one statement.
void TrayMenu::Failed(std::string_view record, const base::Error& err, const std::string& text) {
  rt_.logger()->Warn(record, {{"err", err}});
  gui::ShowErrorBox("Vantrel", text);
}

void TrayMenu::ToggleEnabled(bool on) {
  // The file, not the configuration in memory: edits made elsewhere since the last apply are kept.
  // A file that cannot be used is left for the user to mend; the switch stays as it was.
  config::LoadResult loaded =
      config::LoadFile(rt_.CfgPath(), std::chrono::milliseconds::zero(), config::OnUnusable::kLeave);
  if (!loaded.ok()) {
    // The click has already flipped the box, so on is the new state and !on the old one. If the
    // user ticks it and loading fails, on is true and the box goes back to unticked.
    enabled_->SetChecked(!on);
    const base::Error err = loaded.error ? *loaded.error : base::Error("no configuration");
    // Only an unusable file has a problem worth describing in detail; other errors show their own
    // message.
    const std::string why = err.Is(config::kErrConfigUnusable)
                                ? config::DescribeFileProblem(rt_.CfgPath(), loaded.problem)
                                : err.message();
    return Failed("toggle enabled: load config failed", err,
                  "配置文件无法使用，规则引擎的开关未改变。\n\n" + why + "\n\n请改正配置文件后再试。");
  }
  config::Config cfg = std::move(*loaded.config);
  cfg.global.enabled = on;
  // Saving comes before applying, so a failed save leaves the running engine as it was. The other
  // order could leave the engine in a state the file does not record.
  if (base::Status st = config::Save(rt_.CfgPath(), cfg); !st.ok()) {
    enabled_->SetChecked(!on);
    return Failed("toggle enabled: save failed", st.error(),
                  "无法保存配置文件，规则引擎的开关未改变。\n\n" + st.error().message());
  }
  rt_.ApplyConfig(cfg);
  rt_.logger()->Info("global enabled updated", {{"enabled", on}});
}

// Success needs no further step, because the click has already set the box. Failure puts it back.
void TrayMenu::ToggleAutoStart(bool on) {
  if (base::Status st = rt_.application().SetOpenAtLogin(on); !st.ok()) {
    auto_start_->SetChecked(!on);
    rt_.logger()->Warn("set open at login failed", {{"enabled", on}, {"err", st.error()}});
    gui::ShowErrorBox("Vantrel",
                      std::string(on ? "无法开启" : "无法关闭") + "开机自启。\n\n" + st.error().message());
  }
}

// Failures end here with a log record and a dialog; callers get no result. The noun in what goes
// straight into the message, before the path.
void OpenForUser(Runtime& rt, const std::string& path, std::string_view what) {
  if (base::Status st = platform::OpenDocument(*rt.services().shell, path); !st.ok()) {
    rt.logger()->Warn("open path failed", {{"path", path}, {"err", st.error()}});
    gui::ShowErrorBox("Vantrel", "无法打开" + std::string(what) + " " + path + "：" +
                                     platform::DescribeOpenFailure(st.error()) + "。");
  }
}

// The path is asked of the runtime at each click, not stored when the menu is built.
void TrayMenu::OpenConfigFile() { OpenForUser(rt_, rt_.CfgPath(), "配置文件"); }

void TrayMenu::OpenConfigDir() { OpenForUser(rt_, rt_.AppDir(), "配置目录"); }

void TrayMenu::OpenLog() {
  OpenForUser(rt_, base::JoinPath(base::JoinPath(rt_.AppDir(), "logs"), "app.log"), "日志");
}

}  // namespace vantrel::app
