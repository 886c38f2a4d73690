// The "send_keys" action kind: presses one key combination ("ctrl+win+right", "win+d", an application's
// own shortcut) as one chord put into the system's input stream in one piece, so that it reaches
// whatever program is in front. The combination is written in the hotkey syntax with every key name of
// platform/key_combo.h, and a combination of modifiers alone ("win") presses just those. Stateless; any
// number may run at once.
#pragma once

#include <memory>

#include "action/action.h"
#include "platform/keys.h"

namespace vantrel::action {

// Identities of Validate's refusals, for the settings window's own words. The unsupported key travels
// alone in the error's cause, which carries kSendKeysUnsupportedKey.
inline constexpr base::ErrorKind kSendKeysMissing{"send keys missing"};
inline constexpr base::ErrorKind kSendKeysEndsWithPlus{"send keys ends with plus"};
inline constexpr base::ErrorKind kSendKeysEmptyPart{"send keys empty part"};
inline constexpr base::ErrorKind kSendKeysMultipleKeys{"send keys multiple keys"};
inline constexpr base::ErrorKind kSendKeysUnsupportedKey{"send keys unsupported key"};

// Validate: "send_keys: missing param \"keys\" (e.g. \"win+d\")" (kSendKeysMissing), "send_keys: empty
// part in %q" (kSendKeysEndsWithPlus when the text ends with "+", else kSendKeysEmptyPart), "send_keys:
// multiple keys in %q" (kSendKeysMultipleKeys), "send_keys: unsupported key %q" (the lower-cased piece).
// Execute: SendKeys(*keys, the chord's events), its error unchanged. `keys` is null for an action that
// is only validated, never run; else it outlives the action.
std::shared_ptr<Action> NewSendKeysAction(platform::KeySink* keys);

// The kind's descriptor ("发送按键", one "keys" parameter), its actions pressing through `keys`.
Kind SendKeysKind(platform::KeySink* keys);

}  // namespace vantrel::action
