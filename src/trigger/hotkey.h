// The "hotkey" trigger kind: one system-wide key combination. Each started instance owns a thread that
// registers the combination, waits for its presses and emits one Event per press (payload "hotkey" with
// the text as configured), and removes the registration when it ends. Start and Stop run on the caller's
// thread under the instance's lock; Stop returns once the thread has ended and the combination is free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "trigger/trigger.h"

namespace vantrel::trigger {

inline constexpr char kHotkeyType[] = "hotkey";

// Modifier flags as the system takes them.
inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModCtrl = 2;
inline constexpr std::uint32_t kModShift = 4;
inline constexpr std::uint32_t kModWin = 8;

struct HotkeyCombo {
  std::uint32_t mods = 0;
  std::uint16_t vk = 0;
  friend bool operator==(const HotkeyCombo&, const HotkeyCombo&) = default;
};

// "ctrl+alt+d" (any case, any order): modifiers alt/ctrl/shift/win and one key, a letter or a digit.
// Errors: "hotkey: empty modifier in %q", "hotkey: multiple keys in %q", "hotkey: unsupported key %q"
// (the lower-cased piece), "hotkey: missing key in %q".
base::Result<HotkeyCombo> parseHotkey(std::string_view text);

// The factory registered under "hotkey". Error: "hotkey: missing param \"hotkey\" (e.g. \"ctrl+alt+d\")"
// or a parse error.
base::Result<std::unique_ptr<Trigger>> NewHotkeyTrigger(const config::Params& params);

}  // namespace vantrel::trigger
