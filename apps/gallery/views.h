// The gallery's views: a settings-style page that shows every element kind, the level capsule drawn
// with its frosted layers, and a sheet of painter samples (text, icons, gradients, blur).
#pragma once

#include <string>

#include "gui/bitmap.h"
#include "gui/ui.h"

namespace vantrel::gallery {

struct PageState {
  int page = 0;
  std::string selected = "desktop-left-bottom";
  std::string name = "左下角切换虚拟桌面";
  std::string empty_text;
  std::string priority = "100";
  bool rule_enabled = true;
  bool notify = false;
  bool engine = true;
  std::string fullscreen = "全屏时不触发";
  std::string trigger = "鼠标进入屏幕角落";
  std::string position = "底部";
  double margin = 64;
  std::string theme = "跟随系统";
  gui::ScrollState scroll;
  bool dirty = true;
  int saves = 0;
};

void SettingsPage(gui::Ui& u, PageState& s);

struct CapsuleState {
  int percent = 37;
  int kind = 0;  // 0 volume, 1 mute, 2 brightness
  bool muted = false;
  bool hover = false;
  gui::Point hover_at{0.6f, 0.5f};  // relative position of the pointer over the capsule
  bool vertical = false;
  const gui::Bitmap* backdrop = nullptr;
};

void Capsule(gui::Ui& u, const CapsuleState& s);

void PainterSheet(gui::Ui& u);

// A colourful picture standing in for the screen behind the capsule.
gui::Bitmap MakeBackdrop(int w, int h);

}  // namespace vantrel::gallery
