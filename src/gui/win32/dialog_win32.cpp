// The system's message box.
#include <windows.h>

#include "base/utf.h"
#include "gui/dialog.h"

namespace vantrel::gui {

// Blocks until dismissed. Having no owner, it relies on MB_TASKMODAL to disable the calling
// thread's other top-level windows meanwhile.
void ShowErrorBox(std::string_view title, std::string_view message) {
  MessageBoxW(nullptr, base::Wide(message).c_str(), base::Wide(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

// `owner` must be an HWND, or null for a box without an owner.
SaveChoice AskSaveChanges(std::string_view title, std::string_view message, void* owner) {
  switch (MessageBoxW(static_cast<HWND>(owner), base::Wide(message).c_str(), base::Wide(title).c_str(),
                      MB_YESNOCANCEL | MB_ICONWARNING | MB_SETFOREGROUND)) {
    case IDYES:
      return SaveChoice::kSave;
    case IDNO:
      return SaveChoice::kDiscard;
    // Covers Cancel, Esc and a box that could not be shown (result 0), so a failure never discards
    // the changes.
    default:
      return SaveChoice::kCancel;
  }
}

}  // namespace vantrel::gui
