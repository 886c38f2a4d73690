// The process-wide registry of action kinds (their descriptors, action.h), kept in registration order
// (the order of the settings window's action list), and the package logger of the action kinds.
// Registration happens during program initialisation on one thread (RegisterBuiltins, action/builtins.h);
// afterwards New, IDs, DisplayName and Schema may be called from any thread at once: they hold the read
// lock only for the lookup or the copy, and factories run outside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "action/action.h"
#include "base/error.h"
#include "base/log.h"

namespace vantrel::action {

// The kind of the error New returns for an id nobody registered.
inline constexpr base::ErrorKind kUnknownActionType{"unknown action type"};

// Stores the kind under its id and appends the id to the order. A second registration of one id is a
// programming error: the program stops at once with "action %q already registered".
void Register(Kind kind);

// The action of kind `id` (byte-for-byte comparison), or "unknown action type %q".
base::Result<std::shared_ptr<Action>> New(const std::string& id);

// A copy of the registered ids in registration order.
std::vector<std::string> IDs();

// The display name of the kind; for an unknown id, the id itself.
std::string DisplayName(const std::string& id);

// The parameters of the kind in editor order; empty for an unknown id. A fresh list on every call.
std::vector<ParamSpec> Schema(const std::string& id);

// The package logger: the process-wide default until SetLogger hands over the program logger. A null
// logger is ignored.
void SetLogger(std::shared_ptr<base::Logger> logger);
std::shared_ptr<base::Logger> Logger();

}  // namespace vantrel::action
