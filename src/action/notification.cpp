#include "action/notification.h"

#include "action/notify.h"
#include "action/params.h"
#include "action/registry.h"
#include "action/toast.h"

namespace vantrel::action {
namespace {

bool NonEmptyString(const config::Params& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() && it->second.is_string() && !it->second.get_ref<const std::string&>().empty();
}

class NotificationAction : public Action {
 public:
  base::Status Execute(const base::Context& ctx, const config::Params& params) override {
    if (!NotificationsAllowed(ctx)) {
      Logger()->Debug("show_notification suppressed by notify switch", {{"action", "show_notification"}});
      return {};
    }
    if (base::Status st = notifyDesktop(ctx, GetString(params, "title"), GetString(params, "text"));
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
};

}  // namespace

std::shared_ptr<Action> NewNotificationAction() { return std::make_shared<NotificationAction>(); }

Kind NotificationKind() {
  return {"show_notification",
          "显示通知",
          {{"title", "标题", "string", true, std::nullopt, {}, {}, ""},
           {"text", "内容", "string", true, std::nullopt, {}, {}, ""}},
          NewNotificationAction};
}

}  // namespace vantrel::action
