#include "osd/osd.h"

// Placeholder until the capsule lands: the operations are accepted and nothing is shown.
namespace vantrel::osd {

void Init(std::shared_ptr<base::Logger> /*logger*/) {}
void SetPosition(const std::string& /*position*/, int /*margin*/) {}
void ShowVolume(int /*percent*/) {}
void ShowMute(int /*percent*/, bool /*muted*/) {}
void ShowBrightness(int /*percent*/, bool /*software*/) {}

}  // namespace vantrel::osd
