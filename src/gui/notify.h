// A desktop notification: a title and a body text shown by the system (on Windows, a balloon of the
// application's tray icon). Shown through Application::ShowNotification; values only.
#pragma once

#include <string>

namespace vantrel::gui {

struct Notification {
  std::string title;
  std::string body;
  friend bool operator==(const Notification&, const Notification&) = default;
};

}  // namespace vantrel::gui
