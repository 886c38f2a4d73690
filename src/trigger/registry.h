// The trigger kinds the program knows (their descriptors, trigger.h), in the settings window's order.
// Made once by the program's composition root (app/program.h) from the built-in list, or by a test from
// the kinds it needs; read-only afterwards, so every method may be called from any thread at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/kind_table.h"
#include "config/config.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

// The kind of the error New returns for an id nobody registered.
inline constexpr base::ErrorKind kUnknownTriggerType{"unknown trigger type"};

class Registry {
 public:
  // The kinds in list order. A second kind with one id is a programming error: the program stops at
  // once with "trigger %q already registered".
  explicit Registry(std::vector<Kind> kinds);

  // A new stopped trigger of kind `id`, or "unknown trigger type %q", or the factory's own error.
  base::Result<std::unique_ptr<Trigger>> New(const std::string& id, const config::Params& params) const;

  // Whether `id` is known (byte-for-byte comparison).
  bool Known(const std::string& id) const;

  // The ids in list order, which is the order of the settings window's list.
  std::vector<std::string> IDs() const;

  // The display name of a kind; any other text is returned as it is.
  std::string DisplayName(const std::string& id) const;

  // The parameters of a kind in editor order; empty for an unknown id. A fresh list on every call.
  std::vector<ParamSchema> Schema(const std::string& id) const;

  // A fresh map of name -> default for every parameter of Schema(id) that has a default; empty for an
  // unknown id.
  config::Params DefaultParams(const std::string& id) const;

 private:
  base::KindTable<Kind> kinds_;
};

}  // namespace vantrel::trigger
