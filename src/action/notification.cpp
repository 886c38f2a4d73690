/*
 * Shows a title and a text from the parameters as a desktop notification, unless a notification
 * switch is off. Execute consults the switches first, then passes both strings to the toasts and
 * puts the action's name in front of a failure. Validate requires both strings to be present and
 * not empty.
 */
#include "action/notification.h"

#include "action/notify.h"
#include "action/params.h"

namespace vantrel::action {
namespace {

// The order of the tests matters: get_ref throws on a value of another type, so is_string comes
// first. A title of 5 counts as missing, a title of one space does not.
bool NonEmptyString(const config::Params& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() && it->second.is_string() && !it->second.get_ref<const std::string&>().empty();
}

class NotificationAction : public Action {
 public:
  NotificationAction(std::shared_ptr<base::Logger> log, Toasts* toasts)
      : log_(std::move(log)), toasts_(toasts) {}

  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    if (!NotificationsAllowed(ctx)) {
      log_->Debug("show_notification suppressed by notify switch", {{"action", "show_notification"}});
      // Being switched off counts as success, so the run sees no error and only the debug record
      // tells.
      return {};
    }
    if (base::Status st = toasts_->NotifyDesktop(ctx, GetString(params, "title"), GetString(params, "text"));
        !st.ok()) {
      return base::Error::Wrap("show_notification", st.error());
    }
    return {};
  }
  base::Status Validate(const config::Params& params) const override {
    if (!NonEmptyString(params, "title")) {
      return base::Error(R"(show_notification: missing param "title")", &kNotificationTitleMissing);
    }
    if (!NonEmptyString(params, "text")) {
      return base::Error(R"(show_notification: missing param "text")", &kNotificationTextMissing);
    }
    return {};
  }

 private:
  const std::shared_ptr<base::Logger> log_;
  Toasts* const toasts_;
};

}  // namespace

std::shared_ptr<Action> NewNotificationAction(std::shared_ptr<base::Logger> log, Toasts* toasts) {
  return std::make_shared<NotificationAction>(std::move(log), toasts);
}

Kind NotificationKind(std::shared_ptr<base::Logger> log, Toasts* toasts) {
  // The lambda copies log on each call instead of moving it out, so the factory can be called
  // repeatedly.
  return {"show_notification",
          "显示通知",
          {{"title", "标题", "string", true, std::nullopt, {}, {}, ""},
           {"text", "内容", "string", true, std::nullopt, {}, {}, ""}},
          [log = std::move(log), toasts] { return NewNotificationAction(log, toasts); }};
}

}  // namespace vantrel::action
