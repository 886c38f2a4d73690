// The simulated system behind the hotkey trigger in native builds: which combinations are registered
// and by which hotkey thread, presses injected by tests, and combinations held by "another program".
// Process-wide; every function is safe from any thread.
#pragma once

#include <cstdint>

namespace vantrel::trigger::headless {

// Delivers one press to the thread that registered the combination; false when none has.
bool PressHotkey(std::uint32_t mods, std::uint16_t vk);
bool IsHotkeyRegistered(std::uint32_t mods, std::uint16_t vk);
// While taken, every registration of the combination is refused, as when another program holds it.
void SetHotkeyTakenElsewhere(std::uint32_t mods, std::uint16_t vk, bool taken);
// Hotkey threads whose port is open now.
int OpenHotkeyPorts();
// Quit messages posted to a thread that had no port (any more): always a fault of the caller.
int StrayHotkeyQuits();

}  // namespace vantrel::trigger::headless
