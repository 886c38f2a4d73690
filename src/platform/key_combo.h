// The program's key-combination syntax ("ctrl+alt+d", "win+d", "ctrl+win+right", "media_next"):
// modifiers and at most one key, joined by "+", in any case and any order. The hotkey trigger and the
// send-keys action read it with this one parser; the trigger takes letters and digits as keys (what it
// has always registered), the action every key name of the table in key_combo.cpp. Also the key
// events that press a combination as one chord. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keys.h"

namespace vantrel::platform {

// Modifier flags as the system's hotkey registration takes them.
inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModCtrl = 2;
inline constexpr std::uint32_t kModShift = 4;
inline constexpr std::uint32_t kModWin = 8;

struct KeyCombo {
  std::uint32_t mods = 0;
  std::uint16_t vk = 0;  // 0: modifiers alone ("win")
  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// The flag of one lower-case modifier name ("alt", "ctrl", "shift", "win"), or 0 when it names none.
std::uint32_t ModifierFlag(std::string_view name);

// Which pieces count as a key.
enum class KeyNames {
  kLettersAndDigits,  // "a" to "z", "0" to "9"
  kAll,               // those, and the named keys: f1-f24, arrows, navigation, editing and media keys
};

// Why a text is not a combination.
struct KeyComboFault {
  enum class Kind {
    kEmptyPart,     // "ctrl++d", "+d", "": an empty piece before the last
    kEndsWithPlus,  // "ctrl+alt+": the last piece is empty
    kMultipleKeys,  // "ctrl+d+e"
    kUnsupportedKey,
  };
  Kind kind = Kind::kEmptyPart;
  std::string piece;  // kUnsupportedKey: the lower-cased piece ("f1", "ctrl ")
};

// Lower-cases the text and splits it at every "+", without trimming (a space belongs to its piece).
// Repeated modifiers are harmless. A text of modifiers alone gives vk 0; the caller decides whether
// that is a combination.
std::variant<KeyCombo, KeyComboFault> ParseKeyCombo(std::string_view text, KeyNames names);

// The events of one chord: the modifiers down (Ctrl, Alt, Shift, Windows), the key down and up, then
// the modifiers up in reverse order.
std::vector<KeyEvent> ChordEvents(const KeyCombo& combo);

}  // namespace vantrel::platform
