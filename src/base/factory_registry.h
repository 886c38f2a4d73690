// A process-wide table of kinds by type name (a kind's descriptor or factory, copied out on lookup):
// filled while the program initialises, read from any thread afterwards (one reader-writer lock). A
// second registration of a name is a programming error and stops the program. The action and trigger
// registries each keep one for the whole process.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"

namespace vantrel::base {

template <typename Factory>
class FactoryRegistry {
 public:
  // `kind` names the table in the message of a second registration: "<kind> "<id>" already registered".
  explicit FactoryRegistry(std::string kind) : kind_(std::move(kind)) {}

  void Register(const std::string& id, Factory factory) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    if (factories_.count(id) != 0) {
      // Only initialisation registers, so this is a bug: stop before anything runs.
      Fatal(Format("%s %q already registered", {kind_, id}));
    }
    factories_.emplace(id, std::move(factory));
    order_.push_back(id);
  }

  // The value registered under `id`; an empty (value-initialised) one when there is none.
  Factory Lookup(const std::string& id) const {
    std::shared_lock<std::shared_mutex> lock(mu_);
    const auto it = factories_.find(id);
    return it == factories_.end() ? Factory() : it->second;
  }

  // The registered names, in the order they were registered.
  std::vector<std::string> IDs() const {
    std::shared_lock<std::shared_mutex> lock(mu_);
    return order_;
  }

 private:
  const std::string kind_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Factory> factories_;
  std::vector<std::string> order_;
};

}  // namespace vantrel::base
