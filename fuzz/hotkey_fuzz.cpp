// Hotkey text as a user types it into "config.json" or the settings window. Beyond "no crash": a
// combination that parses has at least one known modifier and a letter or digit key, and its canonical
// spelling parses back to the same combination; the trigger factory agrees with the parser.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config.h"
#include "trigger/hotkey.h"

using namespace vantrel;

namespace {

std::string Spell(const trigger::HotkeyCombo& c) {
  std::string s;
  for (const auto& [flag, name] :
       {std::pair{trigger::kModCtrl, "ctrl"}, std::pair{trigger::kModAlt, "alt"},
        std::pair{trigger::kModShift, "shift"}, std::pair{trigger::kModWin, "win"}}) {
    if ((c.mods & flag) != 0) {
      s += name;
      s += '+';
    }
  }
  s += static_cast<char>(c.vk);
  return s;
}

bool IsKey(std::uint16_t vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const base::Result<trigger::HotkeyCombo> parsed = trigger::ParseHotkey(text);
  config::Params params{{"hotkey", text}};
  const bool made = trigger::NewHotkeyTrigger(params).ok();
  if (parsed.ok() != made) {
    std::abort();
  }
  if (!parsed.ok()) {
    return 0;
  }
  const trigger::HotkeyCombo combo = *parsed;
  if ((combo.mods & ~(trigger::kModAlt | trigger::kModCtrl | trigger::kModShift | trigger::kModWin)) != 0 ||
      !IsKey(combo.vk)) {
    std::abort();
  }
  const base::Result<trigger::HotkeyCombo> again = trigger::ParseHotkey(Spell(combo));
  if (!again.ok() || !(*again == combo)) {
    std::abort();
  }
  return 0;
}
