/*
 * Looks trigger kinds up by id in one table that the constructor fills and the other methods only
 * read. New builds a trigger through the found kind's own factory, and DefaultParams is drawn from
 * what Schema returns.
 */
#include "trigger/registry.h"

#include <utility>

#include "base/text.h"

namespace vantrel::trigger {

Registry::Registry(std::vector<Kind> kinds) : kinds_("trigger", std::move(kinds)) {}

base::Result<std::unique_ptr<Trigger>> Registry::New(const std::string& id,
                                                     const config::Params& params) const {
  const Kind* kind = kinds_.Find(id);
  // A kind listed without a factory gets the same error as an unknown id, although Known says true
  // for it.
  if (kind == nullptr || !kind->make) {
    return base::Error(base::Format("unknown trigger type %q", {id}), &kUnknownTriggerType);
  }
  return kind->make(params);
}

bool Registry::Known(const std::string& id) const { return kinds_.Find(id) != nullptr; }

std::vector<std::string> Registry::IDs() const { return kinds_.IDs(); }

std::string Registry::DisplayName(const std::string& id) const { return kinds_.DisplayName(id); }

std::vector<ParamSchema> Registry::Schema(const std::string& id) const { return kinds_.ParamsOf(id); }

config::Params Registry::DefaultParams(const std::string& id) const {
  config::Params out;
  // Schema returns its list by value, so moving names and defaults out leaves the table untouched.
  for (ParamSchema& p : Schema(id)) {
    if (p.default_value.has_value()) {
      out.emplace(std::move(p.name), std::move(*p.default_value));
    }
  }
  return out;
}

}  // namespace vantrel::trigger
