// The "show_notification" action kind: shows a title and a text chosen by the user as a desktop
// notification, without the toasts' debounce, when both notification switches allow it. Stateless; any
// number may run at once on the rule tasks.
#pragma once

#include <memory>

#include "action/action.h"
#include "action/toast.h"
#include "base/log.h"

namespace vantrel::action {

// Identities of Validate's refusals, for the settings window's own words.
inline constexpr base::ErrorKind kNotificationTitleMissing{"notification title missing"};
inline constexpr base::ErrorKind kNotificationTextMissing{"notification text missing"};

// A new "show_notification" action that shows through `toasts` (null for an action that is only
// validated, never run; else it outlives the action). Validate: "show_notification: missing param
// \"title\"" or "... \"text\"" (a value that is not a non-empty string counts as missing). Execute:
// "show_notification: %w" around Toasts::NotifyDesktop's error.
std::shared_ptr<Action> NewNotificationAction(std::shared_ptr<base::Logger> log, Toasts* toasts);

// The kind's descriptor ("显示通知": "title", "text"), its actions showing through `toasts`.
Kind NotificationKind(std::shared_ptr<base::Logger> log, Toasts* toasts);

}  // namespace vantrel::action
