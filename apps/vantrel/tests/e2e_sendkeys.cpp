// Test helper: presses a key combination through SendInput, as a user would.
//   e2e_sendkeys.exe ctrl alt n      (modifiers by name, then one letter or digit)
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

WORD KeyOf(const char* name) {
  if (std::strcmp(name, "ctrl") == 0) return VK_CONTROL;
  if (std::strcmp(name, "alt") == 0) return VK_MENU;
  if (std::strcmp(name, "shift") == 0) return VK_SHIFT;
  if (std::strcmp(name, "win") == 0) return VK_LWIN;
  const char c = name[0];
  return static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<INPUT> inputs;
  for (int i = 1; i < argc; ++i) inputs.push_back(Key(KeyOf(argv[i]), false));
  for (int i = argc - 1; i >= 1; --i) inputs.push_back(Key(KeyOf(argv[i]), true));
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return sent == inputs.size() ? 0 : 1;
}
