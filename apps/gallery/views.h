// The gallery's views: the product's own settings window view over the default rules, a sheet of
// painter samples (text, icons, gradients, blur), and a colourful picture to put behind the capsule (the
// capsule itself is drawn by osd::RenderCapsule). GUI thread, or the thread that renders offscreen.
#pragma once

#include "gui/bitmap.h"
#include "gui/ui.h"
#include "settings/state.h"

namespace vantrel::gallery {

// The settings window's state as the gallery shows it: the default rules, on `page`.
struct SettingsPage {
  explicit SettingsPage(int page = settings::kRulesPage);
  void Draw(gui::Ui& u);  // settings::view

  settings::WindowState state;
  gui::ScrollState scroll;
};

void PainterSheet(gui::Ui& u);

// A colourful picture standing in for the screen behind the capsule.
gui::Bitmap MakeBackdrop(int w, int h);

}  // namespace vantrel::gallery
