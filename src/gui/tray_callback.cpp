/*
 * Turns the raw parameters of a tray callback message into an icon and a gesture, then picks the
 * response. The two parameter layouts are told apart by each icon's version4 flag, and the first
 * icon that matches decides.
 */
#include "gui/tray_callback.h"

namespace vantrel::gui {
namespace {

// The window messages and shell notifications that a tray callback carries (values of the Win32
// headers, which this portable file does not include).
constexpr unsigned kLButtonUp = 0x0202;    // WM_LBUTTONUP
constexpr unsigned kRButtonUp = 0x0205;    // WM_RBUTTONUP
constexpr unsigned kContextMenu = 0x007B;  // WM_CONTEXTMENU
constexpr unsigned kSelect = 0x0400;       // NIN_SELECT (WM_USER)
constexpr unsigned kKeySelect = 0x0401;    // NIN_KEYSELECT

unsigned LowWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
unsigned HighWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }

}  // namespace

std::optional<TrayCallback> DecodeTrayCallback(const std::vector<TrayIconLayout>& icons,
                                               std::uintptr_t wparam, std::intptr_t lparam) {
  const auto l = static_cast<std::uintptr_t>(lparam);
  for (const TrayIconLayout& icon : icons) {
    // The high word of lparam carries the icon id and the low word the event: 0x0003007B is
    // kContextMenu for icon 3. Button-up messages stay kOther in this layout.
    if (icon.version4 && HighWord(l) == icon.uid) {
      const unsigned event = LowWord(l);
      // The signed casts matter for screens left of or above the primary one: 0xFFF6 becomes -10,
      // not 65526.
      TrayCallback c{icon.uid, TrayGesture::kOther,
                     PixelPoint{static_cast<std::int16_t>(LowWord(wparam)),
                                static_cast<std::int16_t>(HighWord(wparam))}};
      if (event == kContextMenu) {
        c.gesture = TrayGesture::kContextMenu;
      }
      if (event == kSelect || event == kKeySelect) {
        c.gesture = TrayGesture::kSelect;
      }
      return c;
    }
    // In the older layout wparam is the whole id and no position is sent.
    if (!icon.version4 && wparam == icon.uid) {
      const auto event = static_cast<unsigned>(l & 0xFFFFFFFF);
      TrayCallback c{icon.uid, TrayGesture::kOther, std::nullopt};
      if (event == kRButtonUp) {
        c.gesture = TrayGesture::kContextMenu;
      }
      if (event == kLButtonUp) {
        c.gesture = TrayGesture::kSelect;
      }
      return c;
    }
  }
  return std::nullopt;
}

TrayResponse RespondTo(TrayGesture gesture, bool has_click_handler) {
  if (gesture == TrayGesture::kSelect && has_click_handler) {
    return TrayResponse::kClick;
  }
  // A select without a handler falls through to the menu; a context-menu gesture opens it even
  // when a handler is set.
  if (gesture == TrayGesture::kSelect || gesture == TrayGesture::kContextMenu) {
    return TrayResponse::kMenu;
  }
  return TrayResponse::kNone;
}

}  // namespace vantrel::gui
