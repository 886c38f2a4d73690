#include "app/config_schema.h"

#include "config/json_schema.h"

namespace vantrel::app {
namespace {

template <typename Kind>
std::vector<config::KindSchema> Described(const std::vector<Kind>& kinds) {
  std::vector<config::KindSchema> out;
  out.reserve(kinds.size());
  for (const Kind& k : kinds) {
    out.push_back({k.id, k.name, k.params});
  }
  return out;
}

}  // namespace

std::string ConfigSchema(const ProgramKinds& kinds) {
  // What the kinds would work through when they ran. The queue never works and no pointer trigger
  // reads the displays: only the descriptors are read.
  platform::DisplayChanges displays;
  action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  const auto log = base::Logger::Default();
  return config::ConfigJsonSchema(Described(kinds.triggers({log, &displays})),
                                  Described(kinds.actions({.log = log, .brightness = &queue})));
}

}  // namespace vantrel::app
