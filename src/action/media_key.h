// The "media_key" action kind: one press of a media key (play/pause, next, previous, stop), which the
// system hands to the program that plays. Stateless; any number may run at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "action/action.h"
#include "platform/keys.h"

namespace vantrel::action {

// Identity of Validate's refusal, for the settings window's own words.
inline constexpr base::ErrorKind kMediaKeyInvalid{"media key invalid"};

// The virtual-key code of a "key" value ("play_pause", "next", "previous", "stop"); 0 for any other.
std::uint16_t MediaKeyCode(const std::string& key);

// Validate: "media_key: invalid key %q (want play_pause|next|previous|stop)" (kMediaKeyInvalid; a
// missing "key" reads as ""). Execute: the key down and up through SendKeys(*keys), its error unchanged.
// `keys` is null for an action that is only validated, never run; else it outlives the action.
std::shared_ptr<Action> NewMediaKeyAction(platform::KeySink* keys);

// The kind's descriptor ("媒体键", one "key" parameter), its actions pressing through `keys`.
Kind MediaKeyKind(platform::KeySink* keys);

}  // namespace vantrel::action
