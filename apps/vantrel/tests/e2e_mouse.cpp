// Test helper: moves the pointer and turns the wheel through SendInput, as a user would.
//   e2e_mouse.exe move X Y      (absolute, in pixels of the virtual screen)
//   e2e_mouse.exe wheel N       (N notches, positive away from the user)
#include <cstdlib>
#include <cstring>

#include "platform/tests/send_input.h"

namespace input = vantrel::platform::test_input;

int main(int argc, char** argv) {
  bool sent = false;
  if (argc == 4 && std::strcmp(argv[1], "move") == 0) {
    sent = input::SendMove(std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (argc == 3 && std::strcmp(argv[1], "wheel") == 0) {
    sent = input::SendWheel(std::atoi(argv[2]) * WHEEL_DELTA);
  } else {
    return 2;
  }
  return sent ? 0 : 1;
}
