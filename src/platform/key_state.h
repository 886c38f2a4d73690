// Which keys are held down right now, as the system's asynchronous key state tells (GetAsyncKeyState on
// Windows; the simulated desktop's keys natively). A pointer gesture that wants a modifier key held asks
// at the moment it would fire. Any thread; each call asks the system again.
#pragma once

#include <cstdint>

namespace vantrel::platform {

// Virtual-key codes of the modifier keys as the key state knows them.
inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkCtrl = 0x11;
inline constexpr std::uint16_t kVkAlt = 0x12;
inline constexpr std::uint16_t kVkLWin = 0x5B;
inline constexpr std::uint16_t kVkRWin = 0x5C;

// Whether the key `vk` is down; false when the system cannot tell.
bool KeyHeld(std::uint16_t vk);

}  // namespace vantrel::platform
