// The headless backend of the application half of the toolkit (native builds): the main loop is a
// plain queue, and everything that would reach the system is recorded here instead (tray icons live
// in the application objects, notifications, opened links and dialogs in the record below). Tests
// read the record, click menu items, hand over second instances, change the system theme and set
// the displays and the pointer. All functions are safe from any thread; state is process-wide, so a
// test starts with Reset().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/desktop.h"
#include "gui/dialog.h"
#include "gui/notify.h"
#include "gui/single_instance.h"
#include "gui/tray.h"

namespace vantrel::gui::headless {

struct ErrorDialog {
  std::string title;
  std::string message;
  friend bool operator==(const ErrorDialog&, const ErrorDialog&) = default;
};

// What the program asked of the system.
struct Record {
  std::vector<Notification> notifications;  // shown successfully
  std::vector<std::string> opened_links;    // accepted
  std::vector<ErrorDialog> error_dialogs;
  std::vector<ErrorDialog> questions;  // AskSaveChanges, title and message
};

// Back to the start: empty record, notifications supported and succeeding, links succeeding, light
// system theme, one 1920 × 1080 display (work area without a 40-pixel taskbar at the bottom) at scale
// 1, pointer at (0, 0), no packaging version.
void Reset();
Record GetRecord();

// --- System answers ------------------------------------------------------------------------------
void SetNotificationsSupported(bool supported);
// The answer to every following notification (an error is not recorded as shown).
void SetNotificationResult(base::Status result);
void SetOpenExternalResult(base::Status result);
void SetPackagingVersion(std::string version);
// The answer to every following AskSaveChanges (cancel after Reset).
void SetSaveChoice(SaveChoice choice);

// --- Desktop -------------------------------------------------------------------------------------
void SetDisplays(std::vector<Display> displays);
void SetPointer(PixelPoint p);
// The system's app theme; every live application sees the change as Windows would announce it.
void SetSystemDark(bool dark);

// --- Tray ----------------------------------------------------------------------------------------
// The live tray icon with this identifier in any application of the process, or nullptr.
std::shared_ptr<Tray> FindTray(std::string_view tray_id);
// Clicks a menu item of a tray icon as the user would: posted to the GUI thread of the tray's
// application. False when there is no such tray or item, or the item cannot be clicked (a separator
// or disabled item).
bool ClickMenuItem(std::string_view tray_id, std::string_view item_id);

// --- Single instance -----------------------------------------------------------------------------
// Acts as a second process started with `si`: hands it to the application holding the lock for
// `key` (see SingleInstanceKey). False when no application holds it.
bool HandOverSecondInstance(const std::string& key, SecondInstance si);

}  // namespace vantrel::gui::headless
