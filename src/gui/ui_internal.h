// Internal pieces of the widget layer, shared by its files: the frame's element tree (Node), the
// interaction state kept per identity (WidgetState), hit boxes, identities of sub-elements, and the
// description of each element kind (KindTraits, defined in ui_kinds.cpp). Only the Ui's own files
// include this header.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/ui.h"

namespace vantrel::gui {

namespace detail {
constexpr float kControlHeight = 34;
constexpr float kSwitchW = 40, kSwitchH = 22;
constexpr float kSegmentH = 32;
constexpr float kListItemH = 36;
constexpr float kPopupItemH = 32;
constexpr float kFieldGap = 6;
constexpr float kStepperW = 26;
constexpr float kInputPad = 10;   // text inset of inputs and selects
constexpr float kWheelStep = 48;  // units scrolled per wheel notch

inline std::uint64_t Mix64(std::uint64_t a, std::uint64_t b) {
  a ^= b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2);
  a *= 0xFF51AFD7ED558CCDull;
  return a ^ (a >> 33);
}

inline std::uint64_t HashText(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

// The parts of an element that take clicks of their own.
enum class Part : std::uint64_t {
  kStepDown = 1,  // number input "−"
  kStepUp,        // number input "+"
  kSegment,       // segmented control item (index)
  kListItem,      // side list item (index)
  kPopup,         // an open drop-down's panel (swallows presses between items)
  kPopupItem,     // drop-down item (index)
};

// Identity of part `part` (item `index`) of the element `id`. Used wherever a part is hit-tested,
// asked whether it was clicked or painted hovered, so the three always agree.
inline std::uint64_t SubId(std::uint64_t id, Part part, std::size_t index = 0) {
  return Mix64(Mix64(id, static_cast<std::uint64_t>(part)), index);
}

inline std::size_t PrevBoundary(const std::string& s, std::size_t i) {
  if (i == 0) {
    return 0;
  }
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
  }
  return i;
}

inline std::size_t NextBoundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) {
    return s.size();
  }
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    ++i;
  }
  return i;
}

inline std::string FormatNumber(double v) {
  char buf[64];
  if (std::fabs(v - std::round(v)) < 1e-9) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%g", v);
  }
  return buf;
}

inline TextStyle StyleOf(const Props& p, float def_size = 13, int def_weight = kWeightRegular) {
  return {p.font_size > 0 ? p.font_size : def_size, p.font_weight > 0 ? p.font_weight : def_weight,
          p.tabular};
}
inline float ButtonFont(const Props& p) { return p.font_size > 0 ? p.font_size : 13; }
inline Insets ButtonPad(const Props& p) {
  const bool any = p.padding.top + p.padding.bottom + p.padding.left + p.padding.right > 0;
  return any ? p.padding : Insets::VH(7, 14);
}

}  // namespace detail

using namespace detail;  // NOLINT(google-build-using-namespace): internal header of one module

struct Ui::Node {
  ElementKind kind = ElementKind::kBox;
  Props p;
  std::uint64_t id = 0;
  int parent = -1;
  std::vector<int> children;
  std::string text;
  Rect rect;
  // Layout caches.
  float max_w = -1;
  float hf_w = -1, hf_h = 0;
  // Widget data.
  bool on = false;
  int index = -1;
  std::vector<std::string> items;
  std::vector<ListItem> list;
  ScrollState* scroll = nullptr;
  const Bitmap* bitmap = nullptr;
  const Icon* icon = nullptr;
  std::function<void(Painter&, const Rect&)> draw;
};

struct Ui::WidgetState {
  std::size_t caret = 0, anchor = 0;
  float scroll_x = 0;
  std::optional<float> click_x;  // pending pointer press inside a text input (units from its box)
  bool click_shift = false;
  std::optional<float> drag_x;
  std::string edit;  // number input text while focused
  bool editing = false;
  int highlight = -1;  // keyboard highlight in an open drop-down
  ScrollState list_scroll;
  bool recording = false;  // key recorder
  Modifiers held;          // key recorder: the modifiers held while recording
};

struct Ui::PopupReq {
  int anchor;
  std::uint64_t id;
  std::vector<std::string> items;
  int selected;
  Rect rect;
};

// A box that takes pointer input, in window units, cut by the clipping ancestors.
struct Ui::Hit {
  std::uint64_t id;     // the element or one of its parts (SubId)
  std::uint64_t owner;  // the element the box belongs to (a drop-down's: its anchor)
  Rect rect;
  bool scrollable = false;  // takes the wheel; a press on its empty part clears the focus
};

// One level of the identity stack.
struct Ui::Scope {
  std::uint64_t seed;
  std::uint32_t next = 0;  // position of the next unkeyed element
  bool pushed = false;     // opened by PushId (closed by PopId), else by a container (closed by End)
};

namespace detail {

using Node = Ui::Node;
using WidgetState = Ui::WidgetState;
using Hit = Ui::Hit;

// What a kind's painter sees of the frame.
struct PaintContext {
  Painter& p;
  const Theme& t;
  Fonts& fonts;
  std::uint64_t hovered;  // the hovered element or part
  bool hover;             // this element is hovered
  bool pressed;           // pressed and still under the pointer
  bool focused;
  bool focus_visible;          // the focus came from the keyboard: draw its ring
  bool open;                   // its drop-down is open
  const WidgetState* state;    // its interaction state, when it has one
  std::optional<Rect>* caret;  // where a text input paints its caret
};

// How the children of a container are laid out.
enum class Flow { kLeaf, kRow, kColumn };

// Everything the layer knows about one element kind. Layout, hit-testing and painting ask these
// instead of switching over kinds, so a new kind is one entry in ui_kinds.cpp plus its element function.
struct KindTraits {
  Flow flow = Flow::kLeaf;
  bool scrolls = false;            // a container whose children scroll inside it (and are clipped)
  bool wheel = false;              // takes the wheel (see Hit::scrollable)
  bool shrinks_in_row = true;      // may get narrower than its content in a row that overflows
  bool shrinks_in_column = false;  // may get shorter than its content in a column that overflows
  bool own_background = false;     // paints Props::background itself
  bool own_border = false;         // paints Props::border itself
  // Content width without a fixed width (leaves; containers measure their children).
  float (*width)(const Node&, Fonts&) = nullptr;
  // Height at a given width; nullptr: the flow's sum (containers) or 0 (leaves).
  float (*height)(const Node&, Fonts&, float width) = nullptr;
  // After the box is placed (leaves that keep a scroll state).
  void (*placed)(Node&) = nullptr;
  // Hit boxes of the element and its parts; `visible` is its box cut by the clip.
  void (*hits)(const Node&, Rect visible, Rect clip, std::vector<Hit>& out) = nullptr;
  // Painting before the children, and over them.
  void (*paint)(const PaintContext&, const Node&) = nullptr;
  void (*paint_over)(const PaintContext&, const Node&) = nullptr;
};

const KindTraits& TraitsOf(ElementKind k);

// A side list item's text: its style, its box (the item less its padding and badge), and the text as
// shown there, ended with "…" when it does not fit (ui_kinds.cpp).
TextStyle ListItemStyle(bool selected);
Rect ListItemTextBox(const Node& n, std::size_t k, Fonts& f);
std::string ListItemShown(const Node& n, std::size_t k, Fonts& f);

// Shared painting helpers (ui_paint.cpp).
Color Dim(Color c, bool disabled);
void FocusRing(Painter& p, const Rect& r, float radius, const Theme& t);
void TextIn(const PaintContext& c, const std::string& s, TextStyle st, Rect box, Color color, float align);

}  // namespace detail
}  // namespace vantrel::gui
