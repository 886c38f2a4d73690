#include "action/notification.h"

#include "action/notify.h"
#include "action/params.h"
#include "action/toast.h"

namespace vantrel::action {
namespace {

bool NonEmptyString(const config::Params& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() && it->second.is_string() && !it->second.get_ref<const std::string&>().empty();
}

class NotificationAction : public Action {
 public:
  explicit NotificationAction(std::shared_ptr<base::Logger> log) : log_(std::move(log)) {}

  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    if (!NotificationsAllowed(ctx)) {
      log_->Debug("show_notification suppressed by notify switch", {{"action", "show_notification"}});
      return {};
    }
    if (base::Status st = NotifyDesktop(ctx, GetString(params, "title"), GetString(params, "text"));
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
};

}  // namespace

std::shared_ptr<Action> NewNotificationAction(std::shared_ptr<base::Logger> log) {
  return std::make_shared<NotificationAction>(std::move(log));
}

Kind NotificationKind(std::shared_ptr<base::Logger> log) {
  return {"show_notification",
          "显示通知",
          {{"title", "标题", "string", true, std::nullopt, {}, {}, ""},
           {"text", "内容", "string", true, std::nullopt, {}, {}, ""}},
          [log = std::move(log)] { return NewNotificationAction(log); }};
}

}  // namespace vantrel::action
