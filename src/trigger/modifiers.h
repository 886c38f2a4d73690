// Modifier keys: the names the configuration uses ("alt", "ctrl", "shift", "win"), the flags the hotkey
// registration takes, and the keys a pointer gesture wants held ("modifiers": "ctrl+alt"), read from the
// system's key state at the moment the gesture would fire. Pure functions except ModifiersHeld, which
// asks the system; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "platform/key_combo.h"

namespace vantrel::trigger {

// Modifier flags as the system takes them, and the flag of one name (platform/key_combo.h).
using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;
using platform::kModWin;
using platform::ModifierFlag;

// Identity of ParseModifiers' refusal, for the settings window's own words.
inline constexpr base::ErrorKind kModifiersInvalid{"modifiers invalid"};

// "ctrl+alt" (any case, any order, a name twice counts once): the flags; the empty text is 0 (no key
// wanted). Error (kModifiersInvalid): "modifiers: unknown key %q in %q" (the lower-cased piece, the
// text), also for an empty piece ("ctrl+").
base::Result<std::uint32_t> ParseModifiers(std::string_view text);

// Whether every key of `mods` is held right now (either Windows key for kModWin); other keys may be held
// too. True for 0.
bool ModifiersHeld(std::uint32_t mods);

}  // namespace vantrel::trigger
