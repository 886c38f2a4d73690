#include "trigger/registry.h"

#include <utility>

#include "base/factory_registry.h"
#include "base/text.h"

namespace vantrel::trigger {
namespace {

using KindRegistry = base::FactoryRegistry<std::shared_ptr<const Kind>>;

KindRegistry& TheRegistry() {
  static auto* r = new KindRegistry("trigger");  // lives until the process ends
  return *r;
}

base::PackageLogger& ThePackageLogger() {
  static base::PackageLogger* p = new base::PackageLogger();
  return *p;
}

}  // namespace

void Register(Kind kind) {
  const std::string id = kind.id;
  TheRegistry().Register(id, std::make_shared<const Kind>(std::move(kind)));
}

base::Result<std::unique_ptr<Trigger>> New(const std::string& id, const config::Params& params) {
  const std::shared_ptr<const Kind> kind = TheRegistry().Lookup(id);
  if (!kind || !kind->make) {
    return base::Error(base::Format("unknown trigger type %q", {id}), &kUnknownTriggerType);
  }
  return kind->make(params);
}

bool Known(const std::string& id) { return TheRegistry().Lookup(id) != nullptr; }

std::vector<std::string> IDs() { return TheRegistry().IDs(); }

std::string DisplayName(const std::string& id) {
  const std::shared_ptr<const Kind> kind = TheRegistry().Lookup(id);
  return kind ? kind->name : id;
}

std::vector<ParamSchema> Schema(const std::string& id) {
  const std::shared_ptr<const Kind> kind = TheRegistry().Lookup(id);
  return kind ? kind->params : std::vector<ParamSchema>{};
}

config::Params DefaultParams(const std::string& id) {
  config::Params out;
  for (ParamSchema& p : Schema(id)) {
    if (p.Default.has_value()) {
      out.emplace(std::move(p.Name), std::move(*p.Default));
    }
  }
  return out;
}

void SetLogger(std::shared_ptr<base::Logger> logger) { ThePackageLogger().Set(std::move(logger)); }

std::shared_ptr<base::Logger> Logger() { return ThePackageLogger().Get(); }

}  // namespace vantrel::trigger
