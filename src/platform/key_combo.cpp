/*
 * Turns a combination text into modifier flags plus at most one virtual-key code, and such a pair
 * into the key events that press it. ParseKeyCombo walks the lower-cased text piece by piece,
 * tries each piece as a modifier through ModifierFlag and then as a key through KeyCode, and stops
 * at the first fault. ChordEvents works from the finished KeyCombo alone. Nothing is kept between
 * calls.
 */
#include "platform/key_combo.h"

#include <array>

#include "base/text.h"

namespace vantrel::platform {
namespace {

struct Named {
  const char* name;
  std::uint16_t vk;
};

// The named keys of KeyNames::kAll, a few under a second common spelling. Function keys are read apart.
constexpr std::array<Named, 32> kNamedKeys = {{
    {"left", 0x25},
    {"up", 0x26},
    {"right", 0x27},
    {"down", 0x28},
    {"home", 0x24},
    {"end", 0x23},
    {"page_up", 0x21},
    {"pgup", 0x21},
    {"page_down", 0x22},
    {"pgdn", 0x22},
    {"insert", 0x2D},
    {"ins", 0x2D},
    {"delete", 0x2E},
    {"del", 0x2E},
    {"tab", 0x09},
    {"enter", 0x0D},
    {"return", 0x0D},
    {"esc", 0x1B},
    {"escape", 0x1B},
    {"space", 0x20},
    {"backspace", 0x08},
    {"print_screen", 0x2C},
    {"menu", 0x5D},
    {"media_play_pause", kVkMediaPlayPause},
    {"media_next", kVkMediaNextTrack},
    {"media_previous", kVkMediaPrevTrack},
    {"media_stop", kVkMediaStop},
    {"volume_up", kVkVolumeUp},
    {"volume_down", kVkVolumeDown},
    {"volume_mute", kVkVolumeMute},
    {"browser_back", 0xA6},
    {"browser_forward", 0xA7},
}};

// The virtual-key code of one key piece, or 0.
std::uint16_t KeyCode(const std::string& piece, KeyNames names) {
  if (piece.size() == 1) {
    const char c = piece[0];
    // The virtual-key codes of letters and digits equal their upper-case ASCII codes, so "d" gives
    // 0x44.
    if (c >= 'a' && c <= 'z') {
      return static_cast<std::uint16_t>(c - 'a' + 'A');
    }
    if (c >= '0' && c <= '9') {
      return static_cast<std::uint16_t>(c);
    }
    return 0;
  }
  if (names != KeyNames::kAll) {
    return 0;
  }
  // "f1" to "f24", without leading zeros.
  if (piece.size() <= 3 && piece[0] == 'f' && piece[1] >= '1' && piece[1] <= '9') {
    int n = piece[1] - '0';
    if (piece.size() == 3) {
      if (piece[2] < '0' || piece[2] > '9') {
        return 0;
      }
      n = n * 10 + (piece[2] - '0');
    }
    // F1 is 0x70 and the others follow in order: "f12" gives n = 12 and 0x7B, while "f25" is
    // refused.
    return n <= 24 ? static_cast<std::uint16_t>(0x70 + n - 1) : 0;
  }
  for (const Named& k : kNamedKeys) {
    if (piece == k.name) {
      return k.vk;
    }
  }
  return 0;
}

}  // namespace

std::uint32_t ModifierFlag(std::string_view name) {
  if (name == "alt") {
    return kModAlt;
  }
  if (name == "ctrl") {
    return kModCtrl;
  }
  if (name == "shift") {
    return kModShift;
  }
  if (name == "win") {
    return kModWin;
  }
  return 0;
}

std::variant<KeyCombo, KeyComboFault> ParseKeyCombo(std::string_view text, KeyNames names) {
  const std::string lower = base::AsciiLower(text);
  KeyCombo combo;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = lower.find('+', from);
    const bool last = at == std::string::npos;
    const std::string piece = lower.substr(from, last ? std::string::npos : at - from);
    if (piece.empty()) {
      return KeyComboFault{last ? KeyComboFault::Kind::kEndsWithPlus : KeyComboFault::Kind::kEmptyPart, {}};
    }
    if (const std::uint32_t flag = ModifierFlag(piece); flag != 0) {
      combo.mods |= flag;
    } else {
      // vk 0 stands for "no key yet", which works because a KeyCode of 0 is refused below. This
      // check comes before the lookup, so a second key is reported as kMultipleKeys even when its
      // name is unknown.
      if (combo.vk != 0) {
        return KeyComboFault{KeyComboFault::Kind::kMultipleKeys, {}};
      }
      combo.vk = KeyCode(piece, names);
      if (combo.vk == 0) {
        return KeyComboFault{KeyComboFault::Kind::kUnsupportedKey, piece};
      }
    }
    if (last) {
      return combo;
    }
    // For "ctrl+d" the plus is at 4, so the next piece starts at 5 and is "d". For "ctrl+" the
    // start 5 equals the length, which substr accepts, and the empty last piece is reported as a
    // fault.
    from = at + 1;
  }
}

std::vector<KeyEvent> ChordEvents(const KeyCombo& combo) {
  struct Modifier {
    std::uint32_t flag;
    std::uint16_t vk;
  };
  constexpr std::array<Modifier, 4> kModifiers = {
      {{kModCtrl, kVkControl}, {kModAlt, kVkAlt}, {kModShift, kVkShift}, {kModWin, kVkLeftWin}}};
  // The modifiers are collected in the table's order, whatever order the text had. Ctrl+Alt+D
  // gives 0x11 down, 0x12 down, 0x44 down, 0x44 up, 0x12 up, 0x11 up: two for each of the two
  // modifiers and two for the key.
  std::vector<std::uint16_t> held;
  for (const Modifier& m : kModifiers) {
    if ((combo.mods & m.flag) != 0) {
      held.push_back(m.vk);
    }
  }
  std::vector<KeyEvent> events;
  events.reserve(2 * held.size() + 2);
  for (const std::uint16_t vk : held) {
    events.push_back({vk, false});
  }
  if (combo.vk != 0) {
    events.push_back({combo.vk, false});
    events.push_back({combo.vk, true});
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    events.push_back({*it, true});
  }
  return events;
}

}  // namespace vantrel::platform
