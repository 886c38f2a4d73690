// The title bar of a framed window in the dark or light theme, as Windows 10 (1809 and later) and 11 draw
// it when asked through the desktop window manager. GUI thread of the window.
#pragma once

#include <windows.h>

namespace vantrel::gui::win32 {

// Asks for a dark (or light) caption; true when the system took it. Systems without the setting (older
// Windows, Wine) leave the caption as it is.
bool SetDarkCaption(HWND hwnd, bool dark);

}  // namespace vantrel::gui::win32
