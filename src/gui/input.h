// Input events that a window backend delivers to the widget layer (positions in units, relative to
// the window's content), and the clipboard the text inputs use. Values only.
#pragma once

#include <functional>
#include <string>

#include "gui/geometry.h"

namespace vantrel::gui {

enum class Key {
  kNone,
  kTab,
  kEnter,
  kEscape,
  kSpace,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kA,
  kC,
  kV,
  kX,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct InputEvent {
  enum class Type { kPointerMove, kPointerDown, kPointerUp, kPointerLeave, kWheel, kKeyDown, kText };
  Type type = Type::kPointerMove;
  Point pos;        // pointer events
  int button = 0;   // 0 left, 1 right, 2 middle
  float wheel = 0;  // notches; positive scrolls the content up (towards its start)
  Key key = Key::kNone;
  Modifiers mods;
  std::string text;  // committed characters (typing and IME), UTF-8

  static InputEvent Move(Point p) { return {Type::kPointerMove, p}; }
  static InputEvent Down(Point p, int button = 0) { return {Type::kPointerDown, p, button}; }
  static InputEvent Up(Point p, int button = 0) { return {Type::kPointerUp, p, button}; }
  static InputEvent Wheel(Point p, float notches) { return {Type::kWheel, p, 0, notches}; }
  static InputEvent KeyDown(Key k, Modifiers m = {}) { return {Type::kKeyDown, {}, 0, 0, k, m}; }
  static InputEvent Text(std::string s) { return {Type::kText, {}, 0, 0, Key::kNone, {}, std::move(s)}; }
};

// Text clipboard; the backend supplies the system clipboard, tests an in-memory one.
struct Clipboard {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

}  // namespace vantrel::gui
