// The action kinds the program knows (their descriptors, action.h), in the order of the settings
// window's action list. Made once by the program's composition root (app/program.h) from the built-in
// list, or by a test from the kinds it needs; read-only afterwards, so every method may be called from
// any thread at once (factories run on the caller's thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "action/action.h"
#include "base/error.h"
#include "base/kind_table.h"

namespace vantrel::action {

// The kind of the error New returns for an id nobody registered.
inline constexpr base::ErrorKind kUnknownActionType{"unknown action type"};

class Registry {
 public:
  // The kinds in list order. A repeated id stops the program at once ("action %q already registered").
  explicit Registry(std::vector<Kind> kinds);

  // The action of kind `id` (byte-for-byte comparison), or "unknown action type %q".
  base::Result<std::shared_ptr<Action>> New(const std::string& id) const;

  // The ids in list order.
  std::vector<std::string> IDs() const;

  // The display name of the kind; for an unknown id, the id itself.
  std::string DisplayName(const std::string& id) const;

  // The parameters of the kind in editor order; empty for an unknown id. A fresh list on every call.
  std::vector<ParamSpec> Schema(const std::string& id) const;

 private:
  base::KindTable<Kind> kinds_;
};

}  // namespace vantrel::action
