#include "config/migrate.h"

#include <mutex>
#include <utility>

#include "base/text.h"

namespace vantrel::config {

namespace {

constexpr std::int64_t kUpgradedVolumeSteps = 4;
constexpr std::int64_t kUpgradedOSDMargin = 64;

bool isVolume(const std::string& type) { return type == "volume_up" || type == "volume_down"; }
bool isBrightness(const std::string& type) { return type == "brightness_up" || type == "brightness_down"; }

// Version 1 stepped the volume by single media-key presses and throttled the edge wheel with short
// cool-downs; both made the wheel feel sluggish. It also had no brightness rules.
base::Result<Config> migrate1to2(const Config& in) {
  Config c = in;
  c.Version = 2;
  bool edge_wheel = false;
  bool brightness = false;
  for (Rule& r : c.Rules) {
    if (r.Trigger.Type == "mouse_edge_wheel") {
      edge_wheel = true;
    }
    for (ActionConfig& a : r.Actions) {
      if (isBrightness(a.Type)) {
        brightness = true;
        continue;
      }
      if (!isVolume(a.Type)) {
        continue;
      }
      const auto steps = a.Params.find("steps");
      if (steps == a.Params.end() || intParam(steps->second) <= 1) {
        a.Params["steps"] = kUpgradedVolumeSteps;
        a.Params.present = true;
      }
      if (r.CooldownMs >= 1 && r.CooldownMs <= 999) {
        r.CooldownMs = 0;
      }
    }
  }
  if (edge_wheel && !brightness) {
    c.Rules.push_back(defaultBrightnessRule("up"));
    c.Rules.push_back(defaultBrightnessRule("down"));
  }
  return c;
}

base::Result<Config> migrate2to3(const Config& in) {
  Config c = in;
  c.Version = 3;
  c.Global.Notify = true;
  return c;
}

base::Result<Config> migrate3to4(const Config& in) {
  Config c = in;
  c.Version = 4;
  for (Rule& r : c.Rules) {
    r.Notify = true;
  }
  return c;
}

base::Result<Config> migrate4to5(const Config& in) {
  Config c = in;
  c.Version = 5;
  c.Global.OSD = OSDConfig{"bottom", kUpgradedOSDMargin};
  return c;
}

}  // namespace

std::int64_t intParam(const ParamValue& v) { return NumberAsInt(v).value_or(0); }

void MigrationRegistry::Register(std::int64_t from, Migration migration) {
  std::unique_lock lock(mu_);
  if (!migrations_.emplace(from, std::move(migration)).second) {
    base::Fatal(base::Format("migration from version %d already registered", {from}));
  }
}

base::Result<Config> MigrationRegistry::Upgrade(const Config& in) const {
  if (in.Version > kCurrentVersion) {
    return base::Error(
        base::Format("config version %d is newer than supported %d", {in.Version, kCurrentVersion}));
  }
  Config c = in;
  while (c.Version < kCurrentVersion) {
    Migration step;
    {
      std::shared_lock lock(mu_);
      const auto it = migrations_.find(c.Version);
      if (it == migrations_.end()) {
        return base::Error(base::Format("no migration from version %d to %d", {c.Version, kCurrentVersion}));
      }
      step = it->second;
    }
    base::Result<Config> next = step(c);
    if (!next.ok()) {
      return base::Error::Wrap(base::Format("migrate v%d", {c.Version}), next.error());
    }
    // A step that does not move forward would loop for ever.
    if (next->Version <= c.Version) {
      return base::Error(base::Format("migrate v%d: result has version %d", {c.Version, next->Version}));
    }
    c = std::move(next).value();
  }
  return c;
}

MigrationRegistry& Migrations() {
  static MigrationRegistry registry;
  static const bool filled = [] {
    registry.Register(1, migrate1to2);
    registry.Register(2, migrate2to3);
    registry.Register(3, migrate3to4);
    registry.Register(4, migrate4to5);
    return true;
  }();
  (void)filled;
  return registry;
}

void RegisterMigration(std::int64_t from, Migration migration) {
  Migrations().Register(from, std::move(migration));
}

base::Result<Config> Upgrade(const Config& c) { return Migrations().Upgrade(c); }

}  // namespace vantrel::config
