// Theme colours by role for the widget layer, with a light and a dark palette. Values only.
#pragma once

#include "gui/color.h"

namespace vantrel::gui {

struct Theme {
  bool dark = false;
  // The roles the application's layouts name.
  Color background;  // window background
  Color surface;     // cards, sidebars
  Color border;
  Color text;
  Color muted_text;
  Color accent;
  Color on_accent;  // text on accent-coloured backgrounds
  Color success;
  Color warning;
  Color danger;
  // Colours of the toolkit's own controls.
  Color control;  // input and button backgrounds
  Color control_hover;
  Color control_pressed;
  Color control_border;
  Color accent_hover;
  Color accent_pressed;
  Color selection;  // selected text background and selected list items
  Color track_off;  // a switch that is off
  Color popup;      // drop-down menus
  Color shadow;

  static Theme Light();
  static Theme Dark();
};

}  // namespace vantrel::gui
