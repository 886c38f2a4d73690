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
  bool win = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Virtual-key codes of the modifier keys, as the system numbers them (both sides, and the side-less
// codes that a window's key message carries).
inline bool IsModifierCode(int code) {
  return (code >= 0x10 && code <= 0x12) || code == 0x5B || code == 0x5C || (code >= 0xA0 && code <= 0xA5);
}

// The named key of a virtual-key code (kNone for keys the widgets have no use for).
inline Key KeyOfCode(int code) {
  switch (code) {
    case 0x09:
      return Key::kTab;
    case 0x0D:
      return Key::kEnter;
    case 0x1B:
      return Key::kEscape;
    case 0x20:
      return Key::kSpace;
    case 0x08:
      return Key::kBackspace;
    case 0x2E:
      return Key::kDelete;
    case 0x25:
      return Key::kLeft;
    case 0x27:
      return Key::kRight;
    case 0x26:
      return Key::kUp;
    case 0x28:
      return Key::kDown;
    case 0x24:
      return Key::kHome;
    case 0x23:
      return Key::kEnd;
    case 'A':
      return Key::kA;
    case 'C':
      return Key::kC;
    case 'V':
      return Key::kV;
    case 'X':
      return Key::kX;
    default:
      return Key::kNone;
  }
}

struct InputEvent {
  enum class Type { kPointerMove, kPointerDown, kPointerUp, kPointerLeave, kWheel, kKeyDown, kKeyUp, kText };
  Type type = Type::kPointerMove;
  Point pos;        // pointer events
  int button = 0;   // 0 left, 1 right, 2 middle
  float wheel = 0;  // notches; positive scrolls the content up (towards its start)
  Key key = Key::kNone;
  Modifiers mods;
  std::string text;  // committed characters (typing and IME), UTF-8
  // Key events: the key's virtual-key code as the system numbers it (letters and digits are their
  // upper-case ASCII codes), so that a key recorder can take keys `key` has no name for; 0 unknown.
  int code = 0;

  static InputEvent Move(Point p) { return {Type::kPointerMove, p}; }
  static InputEvent Down(Point p, int button = 0) { return {Type::kPointerDown, p, button}; }
  static InputEvent Up(Point p, int button = 0) { return {Type::kPointerUp, p, button}; }
  static InputEvent Wheel(Point p, float notches) { return {Type::kWheel, p, 0, notches}; }
  static InputEvent KeyDown(Key k, Modifiers m = {}, int code = 0) {
    return {Type::kKeyDown, {}, 0, 0, k, m, {}, code};
  }
  static InputEvent KeyUp(Key k, Modifiers m = {}, int code = 0) {
    return {Type::kKeyUp, {}, 0, 0, k, m, {}, code};
  }
  static InputEvent Text(std::string s) { return {Type::kText, {}, 0, 0, Key::kNone, {}, std::move(s)}; }
};

// Text clipboard; the backend supplies the system clipboard, tests an in-memory one.
struct Clipboard {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

}  // namespace vantrel::gui
