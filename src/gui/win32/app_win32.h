// Inside the Win32 backend of the application half: the hidden window's messages, the native tray and
// menu helpers, and what the Windows tests look at. Only the backend and its tests include this. The
// backend is cut in pieces: the window host (window_host.h), the single-instance lock
// (instance_lock.h), the tray icons (tray_host.h), and the application object that joins them and
// answers the window's messages (app_win32.cpp).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/win/unique_handle.h"
#include "gui/app.h"
#include "gui/bitmap.h"
#include "gui/menu.h"

namespace vantrel::gui::win32 {

// Messages of the application's hidden window.
inline constexpr UINT kWakeMessage = WM_APP + 1;  // posted functions are waiting
inline constexpr UINT kTrayMessage = WM_APP + 2;  // a tray icon's callback
// dwData of the WM_COPYDATA that carries a second instance's command line ("VTH1").
inline constexpr ULONG_PTR kHandOverTag = 0x56544831;

// The class of the hidden window that answers for the lock `key` (see SingleInstanceKey).
std::wstring WindowClassFor(const std::string& key);
// The application's hidden window, or nullptr before it exists.
HWND HiddenWindow(Application& app);

// A popup menu with the items in order: identifiers 1, 2, ... by position, check marks, greyed
// disabled items, separators, and '&' in labels shown as itself.
base::win::UniqueMenu BuildNativeMenu(const Menu& menu);
// An icon from a bitmap with per-pixel transparency, scaled to w × h; empty for an empty bitmap.
base::win::UniqueIcon IconFromBitmap(const Bitmap& bitmap, int w, int h);

// FitUtf16 (gui/fit_text.h) for a fixed WCHAR buffer of the system's records.
std::wstring FitText(std::string_view utf8, std::size_t capacity);

}  // namespace vantrel::gui::win32
