// The element functions: each adds its element to the frame's tree and, for controls, applies the
// clicks, keys and text addressed to it since the last frame to the caller's bound value.
#include <algorithm>
#include <cstdlib>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {

// --- containers ---

void Ui::BeginRow(const Props& p) { Add(ElementKind::kRow, p); }
void Ui::BeginColumn(const Props& p) { Add(ElementKind::kColumn, p); }
void Ui::BeginBox(const Props& p) { Add(ElementKind::kBox, p); }

// The node keeps the address of the caller's state, so it must outlive the frame. The wheel amount
// was filed under this id from the previous frame's boxes; a positive one lowers the offset,
// towards the top.
void Ui::BeginScroll(ScrollState& state, const Props& p) {
  const int n = Add(ElementKind::kScroll, p);
  nodes_[n].scroll = &state;
  if (auto it = wheel_.find(nodes_[n].id); it != wheel_.end()) {
    state.offset -= it->second * kWheelStep;
  }
}

void Ui::BeginField(std::string_view label, const Props& p) {
  Props fp = p;
  fp.gap = p.gap > 0 ? p.gap : kFieldGap;
  fp.description.clear();
  const int n = Add(ElementKind::kField, fp);
  nodes_[n].text = p.description;  // emitted below the controls by End()
  Text(label, Props().FontSize(13).Weight(kWeightMedium).Label(std::string(label)));
}

// --- leaves ---

void Ui::Text(std::string_view text, const Props& p) {
  const int n = Add(ElementKind::kText, p);
  nodes_[n].text = std::string(text);
}

void Ui::Divider(const Props& p) { Add(ElementKind::kDivider, p); }

void Ui::Spacer(const Props& p) {
  Props sp = p;
  // A spacer with a size on either axis, or a growth of its own, is left as given: Height(8) gets
  // no growth, while a plain spacer gets a growth of 1.
  if (sp.width < 0 && sp.height < 0 && sp.grow_factor == 0) {
    sp.grow_factor = 1;
  }
  Add(ElementKind::kSpacer, sp);
}

void Ui::Image(const Bitmap* bitmap, const Props& p) {
  const int n = Add(ElementKind::kImage, p);
  // Only the pointer is kept, so the bitmap must live as long as the frame's nodes; the same goes
  // for the icon in IconView and for whatever a Canvas callback captures by reference.
  nodes_[n].bitmap = bitmap;
}

void Ui::IconView(const Icon& icon, const Props& p) {
  const int n = Add(ElementKind::kIcon, p);
  nodes_[n].icon = &icon;
}

void Ui::Canvas(const Props& p, std::function<void(Painter&, const Rect&)> draw) {
  const int n = Add(ElementKind::kCanvas, p);
  nodes_[n].draw = std::move(draw);
}

// --- controls ---

bool Ui::ButtonOf(ElementKind k, std::string_view text, const Props& p) {
  const int n = Add(k, p);
  nodes_[n].text = std::string(text);
  // Returning before Focusable keeps a disabled button out of the focus order, and clicks on it
  // are not looked at.
  if (p.disabled) {
    return false;
  }
  const std::uint64_t id = nodes_[n].id;
  Focusable(id);
  // enter_unfocused_ is set only when no control had the focus at the key press, so an Enter meant
  // for a focused control does not click the default button too.
  bool hit = Clicked(id) || (p.default_button && enter_unfocused_);
  for (const InputEvent& e : EventsFor(id)) {
    if (e.type == InputEvent::Type::kKeyDown && (e.key == Key::kEnter || e.key == Key::kSpace)) {
      hit = true;
    }
  }
  if (hit) {
    another_ = true;
  }
  return hit;
}

bool Ui::Button(std::string_view text, const Props& p) { return ButtonOf(ElementKind::kButton, text, p); }

bool Ui::PrimaryButton(std::string_view text, const Props& p) {
  return ButtonOf(ElementKind::kPrimaryButton, text, p);
}

bool Ui::Switch(bool& on, const Props& p) {
  const int n = Add(ElementKind::kSwitch, p);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  if (!p.disabled) {
    Focusable(id);
    bool toggle = Clicked(id);
    for (const InputEvent& e : EventsFor(id)) {
      if (e.type == InputEvent::Type::kKeyDown && (e.key == Key::kSpace || e.key == Key::kEnter)) {
        // Each key flips the pending result, so a click and a Space in one pass cancel out and
        // report no change.
        toggle = !toggle;
      }
    }
    if (toggle) {
      on = !on;
      changed = another_ = true;
    }
  }
  nodes_[n].on = on;
  return changed;
}

bool Ui::TextInput(std::string& text, const Props& p) {
  const int n = Add(ElementKind::kTextInput, p);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  if (!p.disabled) {
    Focusable(id);
    if (focus_ == id) {
      changed = EditText(n, id, text, false);
    }
  }
  nodes_[n].text = text;
  return changed;
}

bool Ui::NumberInput(double& value, double min, double max, double step, const Props& p) {
  const int n = Add(ElementKind::kNumberInput, p);
  const std::uint64_t id = nodes_[n].id;
  WidgetState& st = State(id);
  bool changed = false;
  // Clamping comes before the comparison, so a step at the limit is no change: with value and max
  // at 10, a step of 1 gives 11, clamped back to 10. min must not exceed max, as std::clamp
  // requires.
  auto set = [&](double v) {
    v = std::clamp(v, min, max);
    if (v != value) {
      value = v;
      changed = true;
    }
  };
  if (!p.disabled) {
    Focusable(id);
    // The step buttons have sub-identities of their own. Ending the edit makes the focused branch
    // below reload the text from the new value.
    if (Clicked(SubId(id, Part::kStepDown))) {
      set(value - step), st.editing = false;
    }
    if (Clicked(SubId(id, Part::kStepUp))) {
      set(value + step), st.editing = false;
    }
    if (focus_ == id) {
      if (!st.editing) {
        st.edit = FormatNumber(value);
        st.editing = true;
      }
      const std::vector<InputEvent> events = EventsFor(id);
      for (const InputEvent& e : events) {
        if (e.type == InputEvent::Type::kKeyDown && (e.key == Key::kUp || e.key == Key::kDown)) {
          set(value + (e.key == Key::kUp ? step : -step));
          st.edit = FormatNumber(value);
          st.caret = st.anchor = st.edit.size();
        }
      }
      if (EditText(n, id, st.edit, true)) {
        char* end = nullptr;
        const double v = std::strtod(st.edit.c_str(), &end);
        // The text sets the value only when strtod consumed all of it, so a lone "-" leaves the
        // value as it was. Empty text needs its own test, because there end points at the
        // terminator straight away.
        if (!st.edit.empty() && end != nullptr && *end == '\0') {
          set(v);
        }
      }
      for (const InputEvent& e : events) {
        // Enter replaces the typed text by the value: with a max of 100, a typed 250 has set the
        // value to 100 but stays in the edit text until this point.
        if (e.type == InputEvent::Type::kKeyDown && e.key == Key::kEnter) {
          st.edit = FormatNumber(value);
          st.caret = st.anchor = st.edit.size();
        }
      }
    } else {
      st.editing = false;
    }
  }
  nodes_[n].text = (focus_ == id && st.editing) ? st.edit : FormatNumber(value);
  if (changed) {
    another_ = true;
  }
  return changed;
}

// --- drop-downs ---

std::optional<int> Ui::PopupChoice(std::uint64_t id, int count) {
  for (int i = 0; i < count; ++i) {
    if (Clicked(SubId(id, Part::kPopupItem, static_cast<std::size_t>(i)))) {
      return i;
    }
  }
  WidgetState& st = State(id);
  for (const InputEvent& e : EventsFor(id)) {
    if (e.type != InputEvent::Type::kKeyDown || open_popup_ != id) {
      continue;
    }
    if (e.key == Key::kDown) {
      // The highlight stops at the ends: with 3 items, Down at 2 gives min(2, 3) = 2. From -1,
      // where nothing is highlighted, Down leads to 0.
      st.highlight = std::min(count - 1, st.highlight + 1);
    }
    if (e.key == Key::kUp) {
      st.highlight = std::max(0, st.highlight - 1);
    }
    // A highlight of -1, as after a click opened a Select whose value is not in the list, makes
    // Enter choose nothing.
    if ((e.key == Key::kEnter || e.key == Key::kSpace) && st.highlight >= 0) {
      return st.highlight;
    }
  }
  return std::nullopt;
}

void Ui::Popup(int anchor, std::uint64_t id, const std::vector<std::string>& items, int selected) {
  // Records a request for this frame only, since BeginFrame empties popups_; an open drop-down has
  // to ask again in each pass, or EndFrame closes it.
  popups_.push_back({anchor, id, items, selected, {}});
}

bool Ui::Select(std::string& value, const std::vector<std::string>& items, const Props& p) {
  const int n = Add(ElementKind::kSelect, p);
  const std::uint64_t id = nodes_[n].id;
  int sel = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == value) {
      // Among duplicate items the last match counts; a value that is not in the list leaves -1.
      sel = static_cast<int>(i);
    }
  }
  bool changed = false;
  if (!p.disabled) {
    Focusable(id);
    WidgetState& st = State(id);
    if (Clicked(id)) {
      open_popup_ = open_popup_ == id ? 0 : id;
      st.highlight = sel;
      another_ = true;
    }
    for (const InputEvent& e : EventsFor(id)) {
      if (e.type == InputEvent::Type::kKeyDown && open_popup_ != id &&
          (e.key == Key::kEnter || e.key == Key::kSpace || e.key == Key::kDown)) {
        open_popup_ = id;
        // Opening by key starts on the first item when the value is not listed, while opening by
        // click keeps -1.
        st.highlight = std::max(0, sel);
        another_ = true;
        focus_events_.clear();  // the opening key is not also a choice
        break;
      }
    }
    if (open_popup_ == id) {
      if (auto c = PopupChoice(id, static_cast<int>(items.size()))) {
        // Choosing the current item again closes the drop-down without reporting a change.
        if (items[*c] != value) {
          value = items[*c];
          changed = true;
        }
        open_popup_ = 0;
        another_ = true;
      }
    }
    // Tested again because a choice just above may have closed the drop-down.
    if (open_popup_ == id) {
      Popup(n, id, items, sel);
    }
  }
  nodes_[n].text = value;
  nodes_[n].items = items;
  nodes_[n].index = sel;
  return changed;
}

std::optional<int> Ui::MenuButton(std::string_view text, const std::vector<std::string>& items,
                                  const Props& p) {
  const int n = Add(ElementKind::kMenuButton, p);
  const std::uint64_t id = nodes_[n].id;
  nodes_[n].text = std::string(text);
  nodes_[n].items = items;
  std::optional<int> chosen;
  if (!p.disabled) {
    Focusable(id);
    if (Clicked(id)) {
      open_popup_ = open_popup_ == id ? 0 : id;
      // A menu has no current value, so the highlight starts on the first item and Popup gets -1
      // as the selection.
      State(id).highlight = 0;
      another_ = true;
    }
    for (const InputEvent& e : EventsFor(id)) {
      if (e.type == InputEvent::Type::kKeyDown && open_popup_ != id &&
          (e.key == Key::kEnter || e.key == Key::kSpace)) {
        open_popup_ = id;
        State(id).highlight = 0;
        focus_events_.clear();
        break;
      }
    }
    if (open_popup_ == id) {
      chosen = PopupChoice(id, static_cast<int>(items.size()));
      if (chosen) {
        open_popup_ = 0;
        another_ = true;
      } else {
        Popup(n, id, items, -1);
      }
    }
  }
  return chosen;
}

// --- choices shown in place ---

bool Ui::Segmented(int& index, const std::vector<std::string>& items, const Props& p) {
  const int n = Add(ElementKind::kSegmented, p);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  if (!p.disabled) {
    Focusable(id);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Clicked(SubId(id, Part::kSegment, i))) {
        continue;
      }
      // A press on a segment hits its sub-identity, which is not in the focus order, so
      // HandleEvent does not focus the control and it is done here. SideList does the same.
      focus_ = id;
      focus_visible_ = false;
      if (index != static_cast<int>(i)) {
        index = static_cast<int>(i);
        changed = true;
      }
    }
    for (const InputEvent& e : EventsFor(id)) {
      if (e.type != InputEvent::Type::kKeyDown || items.empty()) {
        continue;
      }
      // Keys are applied one by one and stop at the ends: from index 0 of 3, two Rights in a pass
      // reach 2 and a third changes nothing.
      if (e.key == Key::kLeft && index > 0) {
        --index, changed = true;
      }
      if (e.key == Key::kRight && index + 1 < static_cast<int>(items.size())) {
        ++index, changed = true;
      }
    }
  }
  nodes_[n].items = items;
  nodes_[n].index = index;
  if (changed) {
    another_ = true;
  }
  return changed;
}

bool Ui::SideList(std::string& selected_key, const std::vector<ListItem>& items, const Props& p) {
  const int n = Add(ElementKind::kSideList, p);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  WidgetState& st = State(id);
  if (auto it = wheel_.find(id); it != wheel_.end()) {
    st.list_scroll.offset -= it->second * kWheelStep;
  }
  if (!p.disabled) {
    Focusable(id);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Clicked(SubId(id, Part::kListItem, i))) {
        continue;
      }
      focus_ = id;
      focus_visible_ = false;
      if (selected_key != items[i].key) {
        selected_key = items[i].key;
        changed = true;
      }
    }
    for (const InputEvent& e : EventsFor(id)) {
      if (e.type != InputEvent::Type::kKeyDown || items.empty()) {
        continue;
      }
      // Looked up again for each key event, as the one before may have moved the selection. A
      // selected_key that is not in the list gives -1, from which both Down and Up lead to the
      // first item.
      int cur = -1;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].key == selected_key) {
          cur = static_cast<int>(i);
        }
      }
      int next = cur;
      if (e.key == Key::kDown) {
        next = std::min(static_cast<int>(items.size()) - 1, cur + 1);
      }
      if (e.key == Key::kUp) {
        next = std::max(0, cur - 1);
      }
      if (next != cur && next >= 0) {
        selected_key = items[next].key;
        changed = true;
      }
    }
  }
  nodes_[n].list = items;
  nodes_[n].text = selected_key;
  // The node points into the widget state, which has its own allocation and so does not move when
  // other states are added.
  nodes_[n].scroll = &st.list_scroll;
  if (changed) {
    another_ = true;
  }
  return changed;
}

}  // namespace vantrel::gui
