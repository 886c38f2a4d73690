#include "action/registry.h"

#include <utility>

#include "base/factory_registry.h"
#include "base/text.h"

namespace vantrel::action {
namespace {

base::FactoryRegistry<Factory>& TheRegistry() {
  static auto* r = new base::FactoryRegistry<Factory>("action");  // lives until the process ends
  return *r;
}

base::PackageLogger& ThePackageLogger() {
  static base::PackageLogger* p = new base::PackageLogger();
  return *p;
}

Factory Lookup(const std::string& id) { return TheRegistry().Lookup(id); }

}  // namespace

void Register(const std::string& id, Factory factory) { TheRegistry().Register(id, std::move(factory)); }

base::Result<std::shared_ptr<Action>> New(const std::string& id) {
  const Factory factory = Lookup(id);
  if (!factory) {
    return base::Error(base::Format("unknown action type %q", {id}), &kUnknownActionType);
  }
  std::shared_ptr<Action> a = factory();
  if (!a) {
    // A factory that hands out nothing is a bug of its kind; report it as a failed step, not a crash.
    return base::Error(base::Format("action %q: factory returned no action", {id}));
  }
  return a;
}

std::vector<std::string> IDs() { return TheRegistry().IDs(); }

std::string DisplayName(const std::string& id) {
  const Factory factory = Lookup(id);
  if (!factory) {
    return id;
  }
  const std::shared_ptr<Action> a = factory();
  return a ? a->Name() : id;
}

void SetLogger(std::shared_ptr<base::Logger> logger) { ThePackageLogger().Set(std::move(logger)); }

std::shared_ptr<base::Logger> Logger() { return ThePackageLogger().Get(); }

}  // namespace vantrel::action
