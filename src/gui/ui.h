// The immediate-mode widget layer. A view function calls the element functions of `Ui` once per frame
// to describe the whole content; controls report in the same pass whether the user changed or clicked
// them (input is matched against the boxes of the previous frame). After the pass the frame is laid
// out with a flex-style engine (rows and columns, grow, shrink, fixed sizes, padding, gaps, cross-axis
// alignment) and painted. Bound values (texts, switches, indexes, scroll states) belong to the caller;
// the Ui keeps only interaction state (focus, caret, open drop-downs), filed under each element's
// identity. An identity comes from a caller-supplied key (Props::Key, or PushId/PopId around a group of
// elements) and, where no key is given, from the element's position inside its container or ID scope;
// key the parts of a view that come and go, so that the elements after them keep their state. One Ui
// per window, used on the thread that renders that window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gui/bitmap.h"
#include "gui/geometry.h"
#include "gui/icon.h"
#include "gui/input.h"
#include "gui/painter.h"
#include "gui/text.h"
#include "gui/theme.h"

namespace vantrel::gui {

enum class Align { kStart, kCenter, kEnd, kStretch };

// Element properties. Sizes are units; a negative size means "from the content". Setters chain:
//   Props().Width(88).Grow().Pad(18, 28).Gap(20).Align(Align::kCenter)
struct Props {
  // Box model and flex.
  float width = -1;
  float height = -1;
  float min_width = -1;
  float grow_factor = 0;
  bool no_shrink = false;
  bool fill_parent = false;  // takes the parent's whole content box (both axes)
  bool fill_w = false;       // takes the parent's whole width
  Insets padding;
  float gap = 0;
  gui::Align cross = gui::Align::kStretch;  // alignment of the children across the main axis
  bool centre_child = false;                // children centred on both axes
  bool equal_items = false;                 // children share the main axis equally
  bool absolute = false;                    // covers the parent's box, outside the flow
  bool clip = false;                        // children are clipped to the rounded box
  // Look.
  std::optional<gui::Color> background;
  std::optional<Paint> fill;  // a gradient (or solid) over the box, drawn after the background
  float radius = 0;
  float border_width = 0;
  std::optional<gui::Color> border_color;
  float backdrop_blur = 0;  // material: blurs what lies beneath the rounded box
  // Text.
  float font_size = 0;  // 0: the element's default
  int font_weight = 0;  // 0: the element's default
  std::optional<gui::Color> text_color;
  float text_align = 0;  // 0 start, 0.5 centre, 1 end (inside the element's width)
  bool tabular = false;
  std::optional<TextShadow> shadow;
  bool single_line = false;
  // Controls.
  std::string placeholder;
  std::string description;
  std::string label;  // accessible label
  std::string key;    // identity inside the current ID scope (defaults to the position)
  bool disabled = false;
  bool default_button = false;  // a button that Enter clicks while no control has the focus

  Props& Width(float v) {
    width = v;
    return *this;
  }
  Props& Height(float v) {
    height = v;
    return *this;
  }
  Props& Size(float w, float h) {
    width = w, height = h;
    return *this;
  }
  Props& MinWidth(float v) {
    min_width = v;
    return *this;
  }
  Props& Grow(float v = 1) {
    grow_factor = v;
    return *this;
  }
  Props& NoShrink() {
    no_shrink = true;
    return *this;
  }
  Props& Fill() {
    fill_parent = true;
    return *this;
  }
  Props& FillWidth() {
    fill_w = true;
    return *this;
  }
  Props& Pad(float all) {
    padding = Insets::All(all);
    return *this;
  }
  Props& Pad(float v, float h) {
    padding = Insets::VH(v, h);
    return *this;
  }
  Props& PadH(float h) {
    padding.left = padding.right = h;
    return *this;
  }
  Props& Gap(float v) {
    gap = v;
    return *this;
  }
  Props& Align(gui::Align a) {
    cross = a;
    return *this;
  }
  Props& Centre() {
    centre_child = true;
    return *this;
  }
  Props& EqualItems() {
    equal_items = true;
    return *this;
  }
  Props& Absolute() {
    absolute = true;
    return *this;
  }
  Props& Clip() {
    clip = true;
    return *this;
  }
  Props& Background(gui::Color c) {
    background = c;
    return *this;
  }
  Props& FillPaint(Paint p) {
    fill = std::move(p);
    return *this;
  }
  Props& Radius(float r) {
    radius = r;
    return *this;
  }
  Props& Border(float w, gui::Color c) {
    border_width = w, border_color = c;
    return *this;
  }
  Props& Blur(float r) {
    backdrop_blur = r;
    return *this;
  }
  Props& FontSize(float s) {
    font_size = s;
    return *this;
  }
  Props& Weight(int w) {
    font_weight = w;
    return *this;
  }
  Props& Bold() {
    font_weight = kWeightBold;
    return *this;
  }
  Props& Color(gui::Color c) {
    text_color = c;
    return *this;
  }
  Props& TextAlign(float a) {
    text_align = a;
    return *this;
  }
  Props& Tabular() {
    tabular = true;
    return *this;
  }
  Props& Shadow(TextShadow s) {
    shadow = s;
    return *this;
  }
  Props& SingleLine() {
    single_line = true;
    return *this;
  }
  Props& Placeholder(std::string s) {
    placeholder = std::move(s);
    return *this;
  }
  Props& Description(std::string s) {
    description = std::move(s);
    return *this;
  }
  Props& Label(std::string s) {
    label = std::move(s);
    return *this;
  }
  Props& Key(std::string s) {
    key = std::move(s);
    return *this;
  }
  Props& Disabled(bool d = true) {
    disabled = d;
    return *this;
  }
  Props& DefaultButton() {
    default_button = true;
    return *this;
  }
};

// Scroll position of a scroll area, owned by the caller (so that it can reset it).
struct ScrollState {
  float offset = 0;          // units scrolled from the top
  float content_height = 0;  // written by the layout
  float viewport_height = 0;
};

// The colour of a list item's badge: muted, or the theme's warning or danger colour (for an item that
// needs the user's attention).
enum class BadgeTone { kNeutral, kWarning, kDanger };

// A key combination as a key recorder takes it.
struct KeyChord {
  Modifiers mods;
  int code = 0;  // virtual-key code of the key that is not a modifier
};

// What a key recorder did in one pass.
struct KeyRecord {
  enum class Kind { kNone, kRecorded, kCleared, kCancelled };
  Kind kind = Kind::kNone;
  KeyChord chord;  // kRecorded
};

struct ListItem {
  std::string key;
  std::string text;
  std::string badge;  // empty: none
  BadgeTone badge_tone = BadgeTone::kNeutral;
};

enum class ElementKind {
  kBox,
  kRow,
  kColumn,
  kText,
  kDivider,
  kSpacer,
  kScroll,
  kField,
  kTextInput,
  kNumberInput,
  kSwitch,
  kSelect,
  kSegmented,
  kButton,
  kPrimaryButton,
  kMenuButton,
  kSideList,
  kImage,
  kIcon,
  kKeyRecorder,
  kCanvas,  // the last kind
};

// The whole text of something shown shortened (a rule name that ends in "…"), in a box near the pointer
// resting on it.
struct Tooltip {
  std::string text;
  Rect rect;
};

// What tests and assistive technology can learn about an element after layout.
struct ElementInfo {
  ElementKind kind;
  Rect rect;
  std::string text;   // text shown (texts, buttons, inputs)
  std::string label;  // accessible label
  bool disabled = false;
  bool focused = false;
  bool hovered = false;
  bool active = false;  // a key recorder that is recording
};

class Ui {
 public:
  explicit Ui(Fonts& fonts = Fonts::Default());
  ~Ui();

  // --- frame cycle (called by the window) ---
  void BeginFrame(gui::Size viewport, float scale, const Theme& theme, const std::vector<InputEvent>& events);
  void EndFrame();  // lays the frame out
  void Paint(Painter& p);
  // True when this frame changed bound values, so that a further frame shows them.
  bool WantsAnotherFrame() const { return another_; }
  void SetClipboard(Clipboard c) { clipboard_ = std::move(c); }

  const Theme& theme() const { return theme_; }
  Fonts& fonts() { return *fonts_; }

  // --- containers: Begin…/End pairs ---
  void BeginRow(const Props& p = {});
  void BeginColumn(const Props& p = {});
  void BeginBox(const Props& p = {});
  // A scroll area: vertical scrolling of its children, position kept in `state`.
  void BeginScroll(ScrollState& state, const Props& p = {});
  // A labelled field: the label above the controls that follow, the description (Props) below.
  void BeginField(std::string_view label, const Props& p = {});
  void End();

  // --- identity scopes ---
  // Elements built between PushId and PopId are identified inside a scope named by `key` (and the
  // scope around it); they do not take positions from the elements around them, so a block that is
  // shown only sometimes does not move the identities of its siblings. Pairs nest with containers.
  void PushId(std::string_view key);
  void PushId(int key);
  void PopId();

  // --- leaves ---
  void Text(std::string_view text, const Props& p = {});
  void Divider(const Props& p = {});
  void Spacer(const Props& p = {});                       // grows unless it has a fixed size
  void Image(const Bitmap* bitmap, const Props& p = {});  // scaled to cover its box; nullptr draws nothing
  void IconView(const Icon& icon, const Props& p = {});   // icon in the text colour
  // Custom drawing in the element's box (units).
  void Canvas(const Props& p, std::function<void(Painter&, const Rect&)> draw);

  // --- controls; they return true in the pass in which the user changed or clicked them ---
  bool Button(std::string_view text, const Props& p = {});
  bool PrimaryButton(std::string_view text, const Props& p = {});
  bool Switch(bool& on, const Props& p = {});
  bool TextInput(std::string& text, const Props& p = {});
  bool NumberInput(double& value, double min, double max, double step, const Props& p = {});
  bool Select(std::string& value, const std::vector<std::string>& items, const Props& p = {});
  bool Segmented(int& index, const std::vector<std::string>& items, const Props& p = {});
  // Returns the index of the menu item chosen in this pass.
  std::optional<int> MenuButton(std::string_view text, const std::vector<std::string>& items,
                                const Props& p = {});
  bool SideList(std::string& selected_key, const std::vector<ListItem>& items, const Props& p = {});
  // A field that records a key combination. A click, or Enter or Space while it has the focus, starts
  // recording; the first key that is not a modifier, with the modifiers held at that moment, is the
  // combination. While recording, Esc cancels and Backspace (without modifiers) clears; moving the focus
  // away cancels too. It shows `shown` (the caller's text of its value), or Props::placeholder when that
  // is empty; while recording, the modifiers held ("ctrl+alt+…") or Props::description as a prompt.
  KeyRecord KeyRecorder(std::string_view shown, const Props& p = {});

  // Whether `key` was pressed since the last frame, whichever control had the focus (an Esc that closed
  // a drop-down does not count): for keys that act on the whole window, as Esc closes a dialog.
  bool KeyPressed(Key key) const;

  // --- after layout ---
  std::vector<ElementInfo> Elements() const;
  // The box of the first element showing `text` or labelled `text`.
  std::optional<Rect> Find(std::string_view text) const;
  std::optional<ElementInfo> FindInfo(std::string_view text) const;
  // The focused element.
  std::optional<ElementInfo> Focused() const;
  // The tooltip of this frame: shown while the pointer rests on a shortened text.
  const std::optional<Tooltip>& TooltipShown() const { return tooltip_; }
  // Where the caret of the focused text input was painted (units), for placing the input method's
  // composition window.
  std::optional<Rect> CaretRect() const { return caret_rect_; }

  struct Node;
  struct WidgetState;
  struct PopupReq;
  struct Hit;
  struct Scope;

 private:
  // Building (ui.cpp, ui_elements.cpp).
  std::uint64_t NextId(const Props& p, ElementKind k);
  int Add(ElementKind k, const Props& p);
  bool ButtonOf(ElementKind k, std::string_view text, const Props& p);
  bool Clicked(std::uint64_t id) const { return clicked_.count(id) != 0; }
  void Focusable(std::uint64_t id) { focus_order_.push_back(id); }
  // The keys and text sent to `id`; releases of keys only for the controls that ask for them.
  std::vector<InputEvent> EventsFor(std::uint64_t id, bool key_ups = false) const;
  WidgetState& State(std::uint64_t id);
  const WidgetState* FindState(std::uint64_t id) const;
  std::optional<Rect> PrevRect(std::uint64_t id) const;
  bool EditText(int node, std::uint64_t id, std::string& text, bool numeric);  // ui_text_edit.cpp
  void Popup(int anchor, std::uint64_t id, const std::vector<std::string>& items, int selected);
  std::optional<int> PopupChoice(std::uint64_t id, int count);
  // Input (ui.cpp).
  void HandleEvent(const InputEvent& e);
  void MoveFocus(bool back);
  // Scrolls the nearest scroll area around the focused element so that the element is in view; true
  // when it moved (the frame is then laid out again).
  bool RevealFocus();
  const Hit* HitTest(Point p) const;
  // Layout (ui_layout.cpp).
  float MaxContentWidth(int n);
  float HeightFor(int n, float width);
  std::vector<float> MainSizes(int n, float main_avail, float cross_avail, bool row);
  void Place(int n, Rect r);
  // Hit boxes (ui_hits.cpp).
  void CollectHits();
  // Paint (ui_paint.cpp).
  void PaintNode(Painter& p, int n);
  void PaintPopups(Painter& p);
  void PaintTooltip(Painter& p);
  void FindTooltip();

  Fonts* fonts_;
  Theme theme_;
  gui::Size viewport_;
  float scale_ = 1;
  Clipboard clipboard_;

  std::vector<Node> nodes_;
  std::vector<int> stack_;     // open containers, root first
  std::vector<Scope> scopes_;  // identity scopes: one per open container or PushId

  std::vector<Hit> hits_, prev_hits_;  // in paint order; popups last
  std::vector<std::uint64_t> focus_order_, prev_focus_order_;
  std::unordered_map<std::uint64_t, std::unique_ptr<WidgetState>> states_;
  std::unordered_set<std::uint64_t> clicked_;
  std::vector<std::pair<std::uint64_t, InputEvent>> focus_events_;  // keys and text, by target element
  std::unordered_map<std::uint64_t, float> wheel_;
  std::uint64_t hovered_ = 0, active_ = 0, focus_ = 0;
  bool focus_visible_ = false;  // focus came from the keyboard
  bool reveal_focus_ = false;   // the keyboard moved the focus: scroll it into view after layout
  Point pointer_{-1, -1};
  bool pointer_down_ = false;
  std::uint64_t open_popup_ = 0;
  std::vector<PopupReq> popups_;
  bool another_ = false;
  std::optional<Rect> caret_rect_;
  std::vector<Key> pressed_;      // keys pressed since the last frame
  bool enter_unfocused_ = false;  // Enter pressed while no control had the focus: the default button's
  std::optional<Tooltip> tooltip_;
};

}  // namespace vantrel::gui
