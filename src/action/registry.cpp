#include "action/registry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "base/text.h"

namespace vantrel::action {
namespace {

struct Registry {
  std::shared_mutex mu;
  std::unordered_map<std::string, Factory> factories;
  std::vector<std::string> order;
};

Registry& TheRegistry() {
  static Registry* r = new Registry();  // lives until the process ends
  return *r;
}

base::PackageLogger& ThePackageLogger() {
  static base::PackageLogger* p = new base::PackageLogger();
  return *p;
}

Factory Lookup(const std::string& id) {
  Registry& r = TheRegistry();
  std::shared_lock<std::shared_mutex> lock(r.mu);
  const auto it = r.factories.find(id);
  return it == r.factories.end() ? Factory() : it->second;
}

}  // namespace

void Register(const std::string& id, Factory factory) {
  Registry& r = TheRegistry();
  std::unique_lock<std::shared_mutex> lock(r.mu);
  if (r.factories.count(id) != 0) {
    // Only initialisation registers, so this is a programming error: stop before anything runs.
    base::Fatal(base::Format("action %q already registered", {id}));
  }
  r.factories.emplace(id, std::move(factory));
  r.order.push_back(id);
}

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

std::vector<std::string> IDs() {
  Registry& r = TheRegistry();
  std::shared_lock<std::shared_mutex> lock(r.mu);
  return r.order;
}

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
