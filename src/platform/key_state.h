// Which keys are held down right now, as the system's asynchronous key state tells (GetAsyncKeyState on
// Windows; the simulated desktop's keys natively). A pointer gesture that wants a modifier key held asks
// at the moment it would fire. Any thread; each call asks the system again.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace vantrel::platform {

// Virtual-key codes of the modifier keys as the key state knows them (kVkShift and kVkAlt: keys.h).
inline constexpr std::uint16_t kVkCtrl = kVkControl;
inline constexpr std::uint16_t kVkLWin = kVkLeftWin;
inline constexpr std::uint16_t kVkRWin = 0x5C;

// Whether the key `vk` is down; false when the system cannot tell.
bool KeyHeld(std::uint16_t vk);

}  // namespace vantrel::platform
