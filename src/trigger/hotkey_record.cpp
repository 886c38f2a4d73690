/*
 * Turns a pressed combination into configuration text and tests whether the system would accept
 * it.
 */
#include "trigger/hotkey_record.h"

#include "trigger/hotkey_port.h"

namespace vantrel::trigger {

std::optional<std::string> FormatHotkey(HotkeyCombo combo) {
  std::string text;
  for (const auto& [flag, name] :
       {std::pair{kModCtrl, "ctrl"}, {kModAlt, "alt"}, {kModShift, "shift"}, {kModWin, "win"}}) {
    if ((combo.mods & flag) != 0) {
      text += name;
      text += "+";
    }
  }
  const bool letter = combo.vk >= 'A' && combo.vk <= 'Z';
  const bool digit = combo.vk >= '0' && combo.vk <= '9';
  if (!letter && !digit) {
    return std::nullopt;
  }
  // For 'D' this is 68 - 65 + 97 = 100, which is 'd'; a digit's key code is already its character.
  text += static_cast<char>(letter ? combo.vk - 'A' + 'a' : combo.vk);
  return text;
}

base::Status ProbeHotkey(HotkeyCombo combo) {
  const std::unique_ptr<HotkeyPort> port = OpenHotkeyPort();
  // On refusal this returns at once, and the port's destructor does the cleanup.
  VT_TRY(port->Register(combo.mods, combo.vk));
  port->Unregister();
  return {};
}

}  // namespace vantrel::trigger
