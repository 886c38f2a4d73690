// The system's message box.
#include <windows.h>

#include "base/utf.h"
#include "gui/dialog.h"

namespace vantrel::gui {

void ShowErrorBox(std::string_view title, std::string_view message) {
  MessageBoxW(nullptr, base::Wide(message).c_str(), base::Wide(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace vantrel::gui
