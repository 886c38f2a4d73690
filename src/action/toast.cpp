#include "action/toast.h"

#include "action/notify.h"

// Placeholder until the notification feature lands: the switch is stored, toasts are dropped.
namespace vantrel::action {

void SetToastEnabled(bool on) { StoreToastSwitch(on); }
void notifyVolumeAllowed(int /*percent*/, const std::string& /*kind*/, bool /*allowed*/) {}
void scheduleToast(const std::string& /*title*/, const std::string& /*text*/, bool /*allowed*/) {}

}  // namespace vantrel::action
