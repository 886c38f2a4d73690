/*
 * Fills in the two palettes a Theme can hold, one light and one dark, as plain values built afresh
 * on each call. A role added to Theme needs a line in both functions, or it keeps Color's default
 * in the palette that lacks it.
 */
#include "gui/theme.h"

namespace vantrel::gui {

Theme Theme::Light() {
  Theme t;
  t.dark = false;
  t.background = Color::Hex(0xF5F6F8);
  t.surface = Color::Hex(0xFFFFFF);
  t.border = Color::Hex(0xE3E5EA);
  t.text = Color::Hex(0x1B1D22);
  t.muted_text = Color::Hex(0x6B7180);
  t.accent = Color::Hex(0x2F6FEB);
  t.on_accent = Color::Hex(0xFFFFFF);
  t.success = Color::Hex(0x1F9D55);
  t.warning = Color::Hex(0xC27803);
  t.danger = Color::Hex(0xD93036);
  t.control = Color::Hex(0xFFFFFF);
  // Hover and pressed darken the control step by step here, while the dark palette lightens it.
  t.control_hover = Color::Hex(0xF0F2F5);
  t.control_pressed = Color::Hex(0xE6E9EE);
  t.control_border = Color::Hex(0xD5D9E0);
  t.accent_hover = Color::Hex(0x2562D6);
  t.accent_pressed = Color::Hex(0x1E54BC);
  // The accent 0x2F6FEB written as 47, 111, 235 with alpha 40, so what lies beneath a selection
  // shows through.
  t.selection = Color{47, 111, 235, 40};
  t.track_off = Color::Hex(0xCDD2DA);
  t.popup = Color::Hex(0xFFFFFF);
  t.shadow = Color{16, 24, 40, 40};
  return t;
}

Theme Theme::Dark() {
  Theme t;
  t.dark = true;
  t.background = Color::Hex(0x17181C);
  t.surface = Color::Hex(0x202227);
  t.border = Color::Hex(0x33363D);
  t.text = Color::Hex(0xECEDF0);
  t.muted_text = Color::Hex(0x9499A4);
  t.accent = Color::Hex(0x4C8DFF);
  t.on_accent = Color::Hex(0xFFFFFF);
  t.success = Color::Hex(0x3CCB7F);
  t.warning = Color::Hex(0xF0B429);
  t.danger = Color::Hex(0xFF5C5C);
  t.control = Color::Hex(0x2A2C32);
  t.control_hover = Color::Hex(0x32353C);
  t.control_pressed = Color::Hex(0x3A3D45);
  t.control_border = Color::Hex(0x3E424A);
  t.accent_hover = Color::Hex(0x5F9AFF);
  t.accent_pressed = Color::Hex(0x3F7EEB);
  // This palette's accent again, 0x4C8DFF, at alpha 56.
  t.selection = Color{76, 141, 255, 56};
  t.track_off = Color::Hex(0x4A4E57);
  t.popup = Color::Hex(0x2A2C32);
  t.shadow = Color{0, 0, 0, 110};
  return t;
}

}  // namespace vantrel::gui
