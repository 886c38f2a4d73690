// Upgrades of "config.json" written by older releases (schema versions 1 to 4) to the current version,
// one registered migration per version step. The process-wide registry holds the four built-in steps
// from the first use on; registration and upgrades may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>

#include "base/error.h"
#include "config/config.h"

namespace vantrel::config {

// One version step: returns a new configuration (with the next version) and leaves its input alone.
using Migration = std::function<base::Result<Config>(const Config&)>;

class MigrationRegistry {
 public:
  // Adds the migration starting at version `from`. A second one for the same version is a programming
  // error: the program stops (base::Fatal) with "migration from version %d already registered".
  void Register(std::int64_t from, Migration migration);

  // Brings `c` to kCurrentVersion step by step. Errors: "config version %d is newer than supported %d",
  // "no migration from version %d to %d", "migrate v%d: %w".
  base::Result<Config> Upgrade(const Config& c) const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::int64_t, Migration> migrations_;
};

// The process-wide registry, filled with the built-in steps 1→2, 2→3, 3→4 and 4→5.
MigrationRegistry& Migrations();

// Migrations().Register / Migrations().Upgrade.
void RegisterMigration(std::int64_t from, Migration migration);
base::Result<Config> Upgrade(const Config& c);

// A parameter read as a whole number the way the upgrades need it: an integer as it is, a floating-point
// number cut toward zero (saturating at the int64 limits), anything else 0.
std::int64_t IntParam(const ParamValue& v);

}  // namespace vantrel::config
