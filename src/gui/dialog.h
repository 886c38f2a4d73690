// Message dialogs of the system. Any thread; the call returns when the user has closed the dialog.
#pragma once

#include <string_view>

namespace vantrel::gui {

// A modal error message box with an OK button.
void ShowErrorBox(std::string_view title, std::string_view message);

// The answer to a question about unsaved changes.
enum class SaveChoice { kSave, kDiscard, kCancel };

// A modal question with the buttons save (yes), discard (no) and cancel, owned by `owner` (a window's
// NativeHandle, or null). Closing the box counts as cancel.
SaveChoice AskSaveChanges(std::string_view title, std::string_view message, void* owner);

}  // namespace vantrel::gui
