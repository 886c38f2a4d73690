/*
 * Brings a configuration to the current version by looking up the step for its version, running it
 * and repeating with the result until the version is reached or a step fails. The built-in steps
 * copy their input, set the next version and fill in what that version changed. They enter the
 * shared registry on its first use; its lock guards the map and is not held while a step runs.
 */
#include "config/migrate.h"

#include <mutex>
#include <utility>

#include "base/text.h"

namespace vantrel::config {

namespace {

constexpr std::int64_t kUpgradedVolumeSteps = 4;
constexpr std::int64_t kUpgradedOSDMargin = 64;

bool IsVolume(const std::string& type) { return type == "volume_up" || type == "volume_down"; }
bool IsBrightness(const std::string& type) { return type == "brightness_up" || type == "brightness_down"; }

// Version 1 stepped the volume by single media-key presses and throttled the edge wheel with short
// cool-downs; both made the wheel feel sluggish. It also had no brightness rules.
base::Result<Config> Migrate1To2(const Config& in) {
  Config c = in;
  c.version = 2;
  bool edge_wheel = false;
  bool brightness = false;
  for (Rule& r : c.rules) {
    if (r.trigger.type == "mouse_edge_wheel") {
      edge_wheel = true;
    }
    for (ActionConfig& a : r.actions) {
      if (IsBrightness(a.type)) {
        brightness = true;
        continue;
      }
      if (!IsVolume(a.type)) {
        continue;
      }
      // A missing, non-numeric, zero or negative count is raised too, because IntParam gives 0 for
      // what it cannot read as a number: 1.9 is cut to 1 and becomes 4, while 3 stays.
      const auto steps = a.params.find("steps");
      if (steps == a.params.end() || IntParam(steps->second) <= 1) {
        a.params["steps"] = kUpgradedVolumeSteps;
        a.params.present = true;
      }
      // Reached only for a volume action, whatever the rule's trigger. A cool-down of 300 becomes
      // 0, and 1000 stays.
      if (r.cooldown_ms >= 1 && r.cooldown_ms <= 999) {
        r.cooldown_ms = 0;
      }
    }
  }
  // Appended after the loop, since growing c.rules inside it would invalidate the references it
  // holds. One brightness action in any rule is enough to leave both out.
  if (edge_wheel && !brightness) {
    c.rules.push_back(DefaultBrightnessRule("up"));
    c.rules.push_back(DefaultBrightnessRule("down"));
  }
  return c;
}

base::Result<Config> Migrate2To3(const Config& in) {
  Config c = in;
  c.version = 3;
  c.global.notify = true;
  return c;
}

base::Result<Config> Migrate3To4(const Config& in) {
  Config c = in;
  c.version = 4;
  for (Rule& r : c.rules) {
    r.notify = true;
  }
  return c;
}

base::Result<Config> Migrate4To5(const Config& in) {
  Config c = in;
  c.version = 5;
  c.global.osd = OSDConfig{"bottom", kUpgradedOSDMargin};
  return c;
}

}  // namespace

std::int64_t IntParam(const ParamValue& v) { return NumberAsInt(v).value_or(0); }

void MigrationRegistry::Register(std::int64_t from, Migration migration) {
  std::unique_lock lock(mu_);
  if (!migrations_.emplace(from, std::move(migration)).second) {
    base::Fatal(base::Format("migration from version %d already registered", {from}));
  }
}

base::Result<Config> MigrationRegistry::Upgrade(const Config& in) const {
  if (in.version > kCurrentVersion) {
    return base::Error(
        base::Format("config version %d is newer than supported %d", {in.version, kCurrentVersion}));
  }
  Config c = in;
  while (c.version < kCurrentVersion) {
    Migration step;
    {
      std::shared_lock lock(mu_);
      const auto it = migrations_.find(c.version);
      if (it == migrations_.end()) {
        return base::Error(base::Format("no migration from version %d to %d", {c.version, kCurrentVersion}));
      }
      // Copying the step lets the lock go before it runs, so a migration may itself use the
      // registry without deadlocking.
      step = it->second;
    }
    base::Result<Config> next = step(c);
    if (!next.ok()) {
      return base::Error::Wrap(base::Format("migrate v%d", {c.version}), next.error());
    }
    // A step that does not move forward would loop for ever.
    if (next->version <= c.version) {
      return base::Error(base::Format("migrate v%d: result has version %d", {c.version, next->version}));
    }
    c = std::move(next).value();
  }
  return c;
}

MigrationRegistry& Migrations() {
  static MigrationRegistry registry;
  // Runs once even when several threads arrive first together; a second run would register version
  // 1 again and stop the program.
  static const bool filled = [] {
    registry.Register(1, Migrate1To2);
    registry.Register(2, Migrate2To3);
    registry.Register(3, Migrate3To4);
    registry.Register(4, Migrate4To5);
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
