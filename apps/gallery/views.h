// The gallery's views: the product's own settings window view over the default rules, a sheet of
// painter samples (text, icons, gradients, blur), and a colourful picture to put behind the capsule (the
// capsule itself is drawn by osd::RenderCapsule). GUI thread, or the thread that renders offscreen.
#pragma once

#include "config/config.h"
#include "gui/bitmap.h"
#include "gui/ui.h"
#include "settings/state.h"

namespace vantrel::gallery {

// The settings window's state as the gallery shows it: the default rules, or the rules of `config`, on
// `page`, the first rule selected.
struct SettingsPage {
  explicit SettingsPage(int page = settings::kRulesPage);
  SettingsPage(int page, config::Config config);
  void Draw(gui::Ui& u);  // settings::view

  settings::WindowState state;
  gui::ScrollState scroll;
};

// The default rules after a rule that sends keys: a corner that presses ctrl+win+right and then the
// next-track media key.
config::Config KeyRules();

void PainterSheet(gui::Ui& u);

// A colourful picture standing in for the screen behind the capsule.
gui::Bitmap MakeBackdrop(int w, int h);

}  // namespace vantrel::gallery
