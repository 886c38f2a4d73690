// Message dialogs of the system. Any thread; the call returns when the user has closed the dialog.
#pragma once

#include <string_view>

namespace vantrel::gui {

// A modal error message box with an OK button.
void ShowErrorBox(std::string_view title, std::string_view message);

}  // namespace vantrel::gui
