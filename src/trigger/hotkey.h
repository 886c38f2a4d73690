// The "hotkey" trigger kind: one system-wide key combination. Each started instance owns a thread that
// registers the combination, waits for its presses and emits one Event per press (payload "hotkey" with
// the text as configured), and removes the registration when it ends. Start and Stop run on the caller's
// thread under the instance's lock; Start returns once the combination is registered (or refused), Stop
// once the thread has ended and the combination is free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "trigger/modifiers.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

inline constexpr char kHotkeyType[] = "hotkey";

struct HotkeyCombo {
  std::uint32_t mods = 0;
  std::uint16_t vk = 0;
  friend bool operator==(const HotkeyCombo&, const HotkeyCombo&) = default;
};

// Identities of the refusals below (their messages stay the English texts of the log), so that the
// settings window can say in its own words what is wrong with the field.
inline constexpr base::ErrorKind kHotkeyMissing{"hotkey missing"};
inline constexpr base::ErrorKind kHotkeyEndsWithPlus{"hotkey ends with plus"};  // "ctrl+alt+": no key yet
inline constexpr base::ErrorKind kHotkeyEmptyPart{"hotkey empty part"};         // "ctrl++d", "+d"
inline constexpr base::ErrorKind kHotkeyMultipleKeys{"hotkey multiple keys"};
// Carried by the error's cause, whose message is the lower-cased piece alone ("f1").
inline constexpr base::ErrorKind kHotkeyUnsupportedKey{"hotkey unsupported key"};
inline constexpr base::ErrorKind kHotkeyMissingKey{"hotkey missing key"};
// Start: the system refused the registration because the combination is taken already (by another
// program, or by another trigger of this one).
inline constexpr base::ErrorKind kHotkeyTaken{"hotkey taken"};

// "ctrl+alt+d" (any case, any order): modifiers alt/ctrl/shift/win and one key, a letter or a digit.
// Errors: "hotkey: empty modifier in %q", "hotkey: multiple keys in %q", "hotkey: unsupported key %q"
// (the lower-cased piece), "hotkey: missing key in %q". An empty piece is kHotkeyEndsWithPlus when it is the
// last one, kHotkeyEmptyPart otherwise.
base::Result<HotkeyCombo> ParseHotkey(std::string_view text);

// The kind's factory. Error: "hotkey: missing param \"hotkey\" (e.g. \"ctrl+alt+d\")"
// (kHotkeyMissing) or a parse error. Start fails with the system's refusal of the registration
// (kHotkeyTaken when the combination is taken), and the instance stays stopped.
base::Result<std::unique_ptr<Trigger>> NewHotkeyTrigger(const config::Params& params);

// The kind's descriptor ("全局快捷键", one "hotkey" parameter, NewHotkeyTrigger).
Kind HotkeyKind();

}  // namespace vantrel::trigger
