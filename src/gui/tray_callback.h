// What a tray icon's callback message means: which icon, which gesture and where, decoded from the two
// message parameters in either of the shell's callback layouts, and what the application does about
// it. Pure functions over plain values, so the decisions are tested natively; the Win32 tray host only
// feeds them the message. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gui/desktop.h"

namespace vantrel::gui {

// The callback layout an icon was given: version 4 carries the event in the low word of lParam, the
// icon in its high word and the anchor point in wParam; the older one carries the icon in wParam and
// the mouse message in lParam (the point is then the cursor's).
struct TrayIconLayout {
  unsigned uid = 0;
  bool version4 = false;
};

enum class TrayGesture { kOther, kSelect, kContextMenu };

struct TrayCallback {
  unsigned uid = 0;
  TrayGesture gesture = TrayGesture::kOther;
  std::optional<PixelPoint> at;  // empty: the cursor position at the time of the message
};

// Decodes a callback for one of `icons`; nullopt when it names none of them.
std::optional<TrayCallback> DecodeTrayCallback(const std::vector<TrayIconLayout>& icons,
                                               std::uintptr_t wparam, std::intptr_t lparam);

enum class TrayResponse { kNone, kClick, kMenu };

// A selection runs the click handler when the icon has one; otherwise selections and context-menu
// requests open the menu.
TrayResponse RespondTo(TrayGesture gesture, bool has_click_handler);

}  // namespace vantrel::gui
