// The process-wide registry of trigger kinds (their descriptors, trigger.h), and the package logger of
// the trigger kinds. The kinds register during program initialisation (on one thread,
// before anything else runs); afterwards every function here may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

// The kind of the error New returns for an id nobody registered.
inline constexpr base::ErrorKind kUnknownTriggerType{"unknown trigger type"};

// Stores the kind under its id, after the kinds registered before it. A second registration of one id
// is a programming error: the program stops at once with "trigger %q already registered".
void Register(Kind kind);

// A new stopped trigger of kind `id`, or "unknown trigger type %q", or the factory's own error.
base::Result<std::unique_ptr<Trigger>> New(const std::string& id, const config::Params& params);

// Whether `id` is registered (byte-for-byte comparison).
bool Known(const std::string& id);

// The registered ids in registration order, which is the order of the settings window's list.
std::vector<std::string> IDs();

// The display name of a kind; any other text is returned as it is.
std::string DisplayName(const std::string& id);

// The parameters of a kind in editor order; empty for an unknown id. A fresh list on every call.
std::vector<ParamSchema> Schema(const std::string& id);

// A fresh map of name -> default for every parameter of Schema(id) that has a default; empty for an
// unknown id.
config::Params DefaultParams(const std::string& id);

// The package logger: the process-wide default until SetLogger hands over the program logger. A null
// logger is ignored.
void SetLogger(std::shared_ptr<base::Logger> logger);
std::shared_ptr<base::Logger> Logger();

}  // namespace vantrel::trigger
