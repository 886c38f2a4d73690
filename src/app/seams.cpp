#include "app/seams.h"

namespace vantrel::app {
namespace {

class NeverFullscreen : public FullscreenWatcher {
 public:
  void Start() override {}
  void Stop() override {}
  bool IsFullscreen() const override { return false; }
};

}  // namespace

void RegisterUpdateChecker(gui::Application& /*app*/) {}

std::unique_ptr<FullscreenWatcher> NewFullscreenWatcher(std::chrono::milliseconds /*interval*/) {
  return std::make_unique<NeverFullscreen>();
}

void StartOSDPointer(Runtime& /*rt*/, const base::Context& /*ctx*/) {}
void BuildTray(Runtime& /*rt*/) {}
void BuildSettingsWindow(Runtime& /*rt*/) {}
void CleanUpLegacyAutoStart(Runtime& /*rt*/) {}
void SyncTrayChecks(Runtime& /*rt*/, const config::Config& /*cfg*/) {}
void ShowSettingsWindow(Runtime& /*rt*/) {}

}  // namespace vantrel::app
