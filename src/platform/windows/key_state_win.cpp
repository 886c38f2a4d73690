// The key state through GetAsyncKeyState: the high bit says the key is down now.
#include <windows.h>

#include "platform/key_state.h"

namespace vantrel::platform {

bool KeyHeld(std::uint16_t vk) { return (static_cast<unsigned short>(GetAsyncKeyState(vk)) & 0x8000U) != 0; }

}  // namespace vantrel::platform
