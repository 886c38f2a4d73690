// traydemo: the application half of the GUI toolkit in one small program. The first copy puts an
// icon in the notification area (a check item that switches notifications, a check item for the dark
// theme, the version and a quit item) and greets with a notification; a second copy hands its command
// line to the first, which shows it in a notification, and ends.
//
//   traydemo.exe [--quit-after-ms N] [anything else is handed over]
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/timer.h"
#include "gui/app.h"
#include "gui/bitmap.h"
#include "gui/icon.h"
#include "gui/menu.h"

namespace {

using vantrel::gui::Application;
using vantrel::gui::Bitmap;
using vantrel::gui::Color;
using vantrel::gui::MenuItem;
using vantrel::gui::MenuItemKind;

void Say(const std::string& line) {
  std::printf("traydemo: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string GearPng() { return vantrel::gui::TrayGearPng(); }

int Main() {
  Application app;
  app.SetName("Vantrel Tray Demo");

  std::vector<std::string> args = app.Args();
  int quit_after_ms = 0;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--quit-after-ms") quit_after_ms = std::atoi(args[i + 1].c_str());
  }

  if (!app.RequestSingleInstanceLock()) {
    Say("another instance is running; command line handed over");
    return 0;
  }
  Say("single instance acquired");

  std::shared_ptr<vantrel::gui::Tray> tray;
  std::shared_ptr<MenuItem> notify_item;

  app.WhenReady([&] {
    auto menu = vantrel::gui::Menu::Create({
        {"notify", "显示通知", MenuItemKind::kCheckbox, true, false,
         [](MenuItem& it) { Say(std::string("notifications ") + (it.checked() ? "on" : "off")); }},
        {"dark", "深色主题", MenuItemKind::kCheckbox, false, false,
         [&](MenuItem& it) {
           app.SetThemeSource(it.checked() ? vantrel::gui::ThemeSource::kDark
                                           : vantrel::gui::ThemeSource::kSystem);
         }},
        {"", "", MenuItemKind::kSeparator},
        {"version", "版本 " + app.Version(), MenuItemKind::kNormal, false, true},
        {"quit", "退出", MenuItemKind::kNormal, false, false, [&](MenuItem&) { app.Quit(); }},
    });
    notify_item = menu->Find("notify");
    auto t = app.CreateTray({"main", GearPng(), false, "", "Vantrel Tray Demo", menu});
    if (!t.ok()) {
      Say("tray creation failed: " + t.error().message());
      app.Quit();
      return;
    }
    tray = *t;
    Say("tray created");
    auto shown = app.ShowNotification({"Vantrel Tray Demo", "托盘图标已就绪 · The tray icon is ready"});
    Say(shown.ok() ? "notification shown" : "notification failed: " + shown.error().message());
  });

  app.OnSecondInstance([&](const vantrel::gui::SecondInstance& si) {
    const std::string list = vantrel::base::FormatList(si.args);
    Say("second instance requested: args=" + list + " cwd=" + si.working_dir);
    if (notify_item && notify_item->checked()) {
      (void)app.ShowNotification(
          {"第二个实例 · Second instance", "参数 " + list + "\n目录 " + si.working_dir});
    }
  });
  app.OnThemeUpdated([](bool dark) { Say(dark ? "theme dark" : "theme light"); });
  app.OnQuit([] { Say("quitting"); });

  if (quit_after_ms > 0) {
    vantrel::base::TimerService::Shared().After(std::chrono::milliseconds(quit_after_ms),
                                                [&] { app.Quit(); });
  }
  vantrel::base::Status st = app.Run();
  if (!st.ok()) {
    Say("main loop failed: " + st.error().message());
    return 1;
  }
  Say("bye");
  return 0;
}

}  // namespace

int wmain(int, wchar_t**) { return Main(); }
