// What the settings window's hotkey recorder asks of the hotkey kind: the text of a combination that
// was pressed, in the syntax ParseHotkey reads, and whether the system would take the combination now.
// Pure functions, except ProbeHotkey, which asks the system on the calling thread; any thread.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "trigger/hotkey.h"

namespace vantrel::trigger {

// "ctrl+alt+d" for {kModCtrl | kModAlt, 'D'}: the modifiers in the order ctrl, alt, shift, win, then
// the key, lower case. Nothing when the key is not one that ParseHotkey reads (a function key, an
// arrow); ParseHotkey of the text gives `combo` back.
std::optional<std::string> FormatHotkey(HotkeyCombo combo);

// Registers the combination for the calling thread and releases it at once. Error: the system's
// refusal (kHotkeyTaken when another program, or another trigger of this one, holds it).
base::Status ProbeHotkey(HotkeyCombo combo);

}  // namespace vantrel::trigger
