// The Win32 backend of `Window`: a window created from options with per-monitor DPI awareness (v2),
// frames presented from a DIB section (BitBlt for ordinary windows, UpdateLayeredWindow with per-pixel
// alpha for transparent ones), input translated for the widget layer and the system clipboard. Only
// frames that something asked for are drawn. Created, used and destroyed on the GUI thread, whose
// message loop (any GetMessage/DispatchMessage loop) drives it.
#pragma once

#include "gui/window.h"

namespace vantrel::gui::win32 {

// Makes the process per-monitor DPI aware (v2) when the system offers it; safe to call repeatedly.
void EnablePerMonitorDpi();

// The window's DPI, or the system's when the window is unknown; 96 when neither can be read.
unsigned DpiOf(void* hwnd);

}  // namespace vantrel::gui::win32
