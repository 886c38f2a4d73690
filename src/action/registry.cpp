#include "action/registry.h"

#include <utility>

#include "base/text.h"

namespace vantrel::action {

Registry::Registry(std::vector<Kind> kinds) : kinds_("action", std::move(kinds)) {}

base::Result<std::shared_ptr<Action>> Registry::New(const std::string& id) const {
  const Kind* kind = kinds_.Find(id);
  if (kind == nullptr || !kind->make) {
    return base::Error(base::Format("unknown action type %q", {id}), &kUnknownActionType);
  }
  std::shared_ptr<Action> a = kind->make();
  if (!a) {
    // A factory that hands out nothing is a bug of its kind; report it as a failed step, not a crash.
    return base::Error(base::Format("action %q: factory returned no action", {id}));
  }
  return a;
}

std::vector<std::string> Registry::IDs() const { return kinds_.IDs(); }

std::string Registry::DisplayName(const std::string& id) const { return kinds_.DisplayName(id); }

std::vector<ParamSpec> Registry::Schema(const std::string& id) const { return kinds_.ParamsOf(id); }

}  // namespace vantrel::action
