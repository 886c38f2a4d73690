#include "action/registry.h"

#include <utility>

#include "base/factory_registry.h"
#include "base/text.h"

namespace vantrel::action {
namespace {

using KindRegistry = base::FactoryRegistry<std::shared_ptr<const Kind>>;

KindRegistry& TheRegistry() {
  static auto* r = new KindRegistry("action");  // lives until the process ends
  return *r;
}

base::PackageLogger& ThePackageLogger() {
  static base::PackageLogger* p = new base::PackageLogger();
  return *p;
}

std::shared_ptr<const Kind> Lookup(const std::string& id) { return TheRegistry().Lookup(id); }

}  // namespace

void Register(Kind kind) {
  const std::string id = kind.id;
  TheRegistry().Register(id, std::make_shared<const Kind>(std::move(kind)));
}

base::Result<std::shared_ptr<Action>> New(const std::string& id) {
  const std::shared_ptr<const Kind> kind = Lookup(id);
  if (!kind || !kind->make) {
    return base::Error(base::Format("unknown action type %q", {id}), &kUnknownActionType);
  }
  std::shared_ptr<Action> a = kind->make();
  if (!a) {
    // A factory that hands out nothing is a bug of its kind; report it as a failed step, not a crash.
    return base::Error(base::Format("action %q: factory returned no action", {id}));
  }
  return a;
}

std::vector<std::string> IDs() { return TheRegistry().IDs(); }

std::string DisplayName(const std::string& id) {
  const std::shared_ptr<const Kind> kind = Lookup(id);
  return kind ? kind->name : id;
}

std::vector<ParamSpec> Schema(const std::string& id) {
  const std::shared_ptr<const Kind> kind = Lookup(id);
  return kind ? kind->params : std::vector<ParamSpec>{};
}

void SetLogger(std::shared_ptr<base::Logger> logger) { ThePackageLogger().Set(std::move(logger)); }

std::shared_ptr<base::Logger> Logger() { return ThePackageLogger().Get(); }

}  // namespace vantrel::action
