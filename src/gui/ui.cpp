#include "gui/ui.h"

#include "gui/ui_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/utf.h"

namespace vantrel::gui {

Ui::Ui(Fonts& fonts) : fonts_(&fonts), theme_(Theme::Light()) {}
Ui::~Ui() = default;

Ui::WidgetState& Ui::State(std::uint64_t id) {
  auto& s = states_[id];
  if (!s) s = std::make_unique<WidgetState>();
  return *s;
}

// ---------------------------------------------------------------------------------------------------
// Frame cycle and input

void Ui::BeginFrame(gui::Size viewport, float scale, const Theme& theme, std::vector<InputEvent> events) {
  viewport_ = viewport;
  scale_ = scale;
  theme_ = theme;
  prev_hits_ = std::move(hits_);
  hits_.clear();
  prev_focus_order_ = std::move(focus_order_);
  focus_order_.clear();
  clicked_.clear();
  click_pos_.clear();
  focus_events_.clear();
  wheel_.clear();
  popups_.clear();
  another_ = false;
  for (const InputEvent& e : events) HandleEvent(e);
  nodes_.clear();
  stack_.clear();
  child_count_.clear();
  Node root;
  root.kind = ElementKind::kBox;
  root.p.fill_parent = true;
  root.id = 0x5EED;
  nodes_.push_back(std::move(root));
  stack_.push_back(0);
  child_count_.push_back(0);
}

std::uint64_t Ui::HitTest(Point p) const {
  for (auto it = prev_hits_.rbegin(); it != prev_hits_.rend(); ++it) {
    if (it->rect.Contains(p)) return it->id;
  }
  return 0;
}

void Ui::HandleEvent(const InputEvent& e) {
  using T = InputEvent::Type;
  switch (e.type) {
    case T::kPointerMove:
      pointer_ = e.pos;
      hovered_ = HitTest(e.pos);
      if (active_ != 0 && pointer_down_) {
        auto it = states_.find(active_);
        if (it != states_.end() && it->second->click_x.has_value() == false) {
          for (const Hit& h : prev_hits_) {
            if (h.id == active_) it->second->drag_x = e.pos.x - h.rect.x;
          }
        }
      }
      break;
    case T::kPointerLeave:
      pointer_ = {-1, -1};
      hovered_ = 0;
      break;
    case T::kPointerDown: {
      if (e.button != 0) break;
      pointer_ = e.pos;
      pointer_down_ = true;
      std::uint64_t hit = HitTest(e.pos);
      hovered_ = hit;
      active_ = hit;
      // A press outside an open drop-down closes it (the press on its own anchor toggles it later).
      if (open_popup_ != 0) {
        const bool inside = hit == open_popup_ || (hit & ~0xFFull) == (Mix64(open_popup_, 0xB0B) & ~0xFFull);
        if (!inside) open_popup_ = 0;
      }
      bool focusable = false;
      for (std::uint64_t f : prev_focus_order_) focusable |= (f == hit);
      if (focusable) {
        if (focus_ != hit) {
          auto it = states_.find(focus_);
          if (it != states_.end()) it->second->editing = false;
        }
        focus_ = hit;
        focus_visible_ = false;
        WidgetState& st = State(hit);
        for (const Hit& h : prev_hits_) {
          if (h.id == hit) st.click_x = e.pos.x - h.rect.x;
        }
        st.click_shift = e.mods.shift;
        st.drag_x.reset();
      } else if (hit == 0 || (hit & 0xFF) == 0x5C) {
        focus_ = 0;  // a press on the background or an empty part of a scroll area
      }
      another_ = true;
      break;
    }
    case T::kPointerUp: {
      if (e.button != 0) break;
      pointer_down_ = false;
      std::uint64_t hit = HitTest(e.pos);
      if (active_ != 0 && hit == active_) {
        clicked_.insert(active_);
        click_pos_[active_] = e.pos;
      }
      auto it = states_.find(active_);
      if (it != states_.end()) it->second->drag_x.reset();
      active_ = 0;
      another_ = true;
      break;
    }
    case T::kWheel:
      // The innermost scrollable under the pointer takes the wheel (kept per id; applied in the build).
      for (auto it = prev_hits_.rbegin(); it != prev_hits_.rend(); ++it) {
        if ((it->id & 0xFF) == 0x5C && it->rect.Contains(e.pos)) {
          wheel_[it->id] += e.wheel;
          break;
        }
      }
      another_ = true;
      break;
    case T::kKeyDown:
      if (e.key == Key::kTab) {
        MoveFocus(e.mods.shift);
        focus_visible_ = true;
        another_ = true;
        break;
      }
      if (e.key == Key::kEscape && open_popup_ != 0) {
        open_popup_ = 0;
        another_ = true;
        break;
      }
      [[fallthrough]];
    case T::kText:
      if (focus_ != 0) {
        focus_events_.emplace_back(focus_, e);
        another_ = true;
      }
      break;
  }
}

void Ui::MoveFocus(bool back) {
  const auto& order = prev_focus_order_;
  if (order.empty()) return;
  if (auto it = states_.find(focus_); it != states_.end()) it->second->editing = false;
  open_popup_ = 0;
  std::size_t i = 0;
  for (; i < order.size() && order[i] != focus_; ++i) {
  }
  if (i == order.size()) {
    focus_ = back ? order.back() : order.front();
  } else {
    focus_ = order[(i + (back ? order.size() - 1 : 1)) % order.size()];
  }
  auto& st = State(focus_);
  st.caret = 0;
  st.anchor = ~std::size_t{0};  // select all on arrival (fixed up by the input)
}

// ---------------------------------------------------------------------------------------------------
// Building

std::uint64_t Ui::NextId(const Props& p, ElementKind k) {
  const int parent = stack_.back();
  std::uint64_t salt = p.key.empty() ? child_count_.back() : HashText(p.key);
  std::uint64_t id = Mix64(Mix64(nodes_[parent].id, salt), static_cast<std::uint64_t>(k));
  // The low byte tells interactive kinds apart cheaply: 0x5C marks scrollables, 0 non-interactive.
  id &= ~0xFFull;
  switch (k) {
    case ElementKind::kScroll:
    case ElementKind::kSideList:
      id |= 0x5C;
      break;
    case ElementKind::kBox:
    case ElementKind::kRow:
    case ElementKind::kColumn:
    case ElementKind::kText:
    case ElementKind::kDivider:
    case ElementKind::kSpacer:
    case ElementKind::kField:
    case ElementKind::kImage:
    case ElementKind::kIcon:
    case ElementKind::kCanvas:
      break;
    default:
      id |= 0x01;
  }
  return id;
}

int Ui::Add(ElementKind k, const Props& p, bool container) {
  Node n;
  n.kind = k;
  n.p = p;
  n.id = NextId(p, k);
  n.parent = stack_.back();
  const int idx = static_cast<int>(nodes_.size());
  nodes_[n.parent].children.push_back(idx);
  ++child_count_.back();
  nodes_.push_back(std::move(n));
  if (container) {
    stack_.push_back(idx);
    child_count_.push_back(0);
  }
  return idx;
}

void Ui::BeginRow(const Props& p) { Add(ElementKind::kRow, p, true); }
void Ui::BeginColumn(const Props& p) { Add(ElementKind::kColumn, p, true); }
void Ui::BeginBox(const Props& p) { Add(ElementKind::kBox, p, true); }

void Ui::BeginScroll(ScrollState& state, const Props& p) {
  int n = Add(ElementKind::kScroll, p, true);
  nodes_[n].scroll = &state;
  if (auto it = wheel_.find(nodes_[n].id); it != wheel_.end()) state.offset -= it->second * 48;
}

void Ui::BeginField(std::string_view label, const Props& p) {
  Props fp = p;
  fp.gap = p.gap > 0 ? p.gap : kFieldGap;
  fp.description.clear();
  int n = Add(ElementKind::kField, fp, true);
  nodes_[n].field = true;
  nodes_[n].text = p.description;  // emitted below the controls by End()
  Text(label, Props().FontSize(13).Weight(kWeightMedium).Label(std::string(label)));
}

void Ui::End() {
  if (stack_.size() <= 1) return;
  int n = stack_.back();
  if (nodes_[n].field && !nodes_[n].text.empty()) {
    std::string d = nodes_[n].text;
    Text(d, Props().FontSize(12).Color(theme_.muted_text));
  }
  stack_.pop_back();
  child_count_.pop_back();
}

void Ui::Text(std::string_view text, const Props& p) {
  int n = Add(ElementKind::kText, p, false);
  nodes_[n].text = std::string(text);
}

void Ui::Divider(const Props& p) { Add(ElementKind::kDivider, p, false); }

void Ui::Spacer(const Props& p) {
  Props sp = p;
  if (sp.width < 0 && sp.height < 0 && sp.grow_factor == 0) sp.grow_factor = 1;
  Add(ElementKind::kSpacer, sp, false);
}

void Ui::Image(const Bitmap* bitmap, const Props& p) {
  int n = Add(ElementKind::kImage, p, false);
  nodes_[n].bitmap = bitmap;
}

void Ui::IconView(const Icon& icon, const Props& p) {
  int n = Add(ElementKind::kIcon, p, false);
  nodes_[n].icon = &icon;
}

void Ui::Canvas(const Props& p, std::function<void(Painter&, const Rect&)> draw) {
  int n = Add(ElementKind::kCanvas, p, false);
  nodes_[n].draw = std::move(draw);
}

void Ui::Interactive(int node, std::uint64_t id, bool focusable) {
  (void)node;
  if (focusable) focus_order_.push_back(id);
}

namespace {
// Key and text events addressed to element `id`.
std::vector<InputEvent> EventsFor(const std::vector<std::pair<std::uint64_t, InputEvent>>& evs,
                                  std::uint64_t id) {
  std::vector<InputEvent> out;
  for (const auto& [owner, e] : evs) {
    if (owner == id) out.push_back(e);
  }
  return out;
}
}  // namespace

bool Ui::Button(std::string_view text, const Props& p) {
  int n = Add(ElementKind::kButton, p, false);
  Node& node = nodes_[n];
  node.text = std::string(text);
  if (p.disabled) return false;
  Interactive(n, node.id, true);
  bool hit = Clicked(node.id);
  for (const InputEvent& e : EventsFor(focus_events_, node.id)) {
    if (e.type == InputEvent::Type::kKeyDown && (e.key == Key::kEnter || e.key == Key::kSpace)) hit = true;
  }
  if (hit) another_ = true;
  return hit;
}

bool Ui::PrimaryButton(std::string_view text, const Props& p) {
  int before = static_cast<int>(nodes_.size());
  bool r = Button(text, p);
  nodes_[before].kind = ElementKind::kPrimaryButton;
  return r;
}

bool Ui::Switch(bool& on, const Props& p) {
  int n = Add(ElementKind::kSwitch, p, false);
  Node& node = nodes_[n];
  bool changed = false;
  if (!p.disabled) {
    Interactive(n, node.id, true);
    bool toggle = Clicked(node.id);
    for (const InputEvent& e : EventsFor(focus_events_, node.id)) {
      if (e.type == InputEvent::Type::kKeyDown && (e.key == Key::kSpace || e.key == Key::kEnter))
        toggle = !toggle;
    }
    if (toggle) {
      on = !on;
      changed = another_ = true;
    }
  }
  node.on = on;
  return changed;
}

bool Ui::EditText(int n, std::uint64_t id, std::string& text, bool numeric) {
  WidgetState& st = State(id);
  bool changed = false;
  if (st.anchor == ~std::size_t{0}) {  // arrived by Tab: select everything
    st.anchor = 0;
    st.caret = text.size();
  }
  st.caret = std::min(st.caret, text.size());
  st.anchor = std::min(st.anchor, text.size());
  TextStyle ts{nodes_[n].p.font_size > 0 ? nodes_[n].p.font_size : 13, kWeightRegular, false};
  const float pad = 10;
  if (st.click_x || st.drag_x) {
    TextLayout l = fonts_->Layout(text, ts);
    float x = *(st.drag_x ? st.drag_x : st.click_x) - pad + st.scroll_x;
    std::size_t off = l.OffsetAt(x);
    if (st.click_x) {
      st.caret = off;
      if (!st.click_shift) st.anchor = off;
    } else {
      st.caret = off;
    }
    st.click_x.reset();
    if (!pointer_down_) st.drag_x.reset();
  }
  auto erase_selection = [&]() {
    if (st.caret == st.anchor) return false;
    std::size_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    text.erase(a, b - a);
    st.caret = st.anchor = a;
    return true;
  };
  auto insert = [&](std::string_view s) {
    std::string clean;
    for (char c : s) {
      if (c != '\n' && c != '\r' && c != '\t') clean.push_back(c);
    }
    if (numeric) {
      std::string digits;
      for (char c : clean) {
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') digits.push_back(c);
      }
      clean = digits;
    }
    if (clean.empty()) return;
    erase_selection();
    text.insert(st.caret, clean);
    st.caret += clean.size();
    st.anchor = st.caret;
    changed = true;
  };
  for (const InputEvent& e : EventsFor(focus_events_, id)) {
    if (e.type == InputEvent::Type::kText) {
      insert(e.text);
      continue;
    }
    const bool shift = e.mods.shift;
    auto move = [&](std::size_t to) {
      st.caret = to;
      if (!shift) st.anchor = to;
    };
    switch (e.key) {
      case Key::kLeft:
        if (!shift && st.caret != st.anchor) {
          move(std::min(st.caret, st.anchor));
        } else {
          move(PrevBoundary(text, st.caret));
        }
        break;
      case Key::kRight:
        if (!shift && st.caret != st.anchor) {
          move(std::max(st.caret, st.anchor));
        } else {
          move(NextBoundary(text, st.caret));
        }
        break;
      case Key::kHome:
        move(0);
        break;
      case Key::kEnd:
        move(text.size());
        break;
      case Key::kBackspace:
        if (!erase_selection() && st.caret > 0) {
          std::size_t p = PrevBoundary(text, st.caret);
          text.erase(p, st.caret - p);
          st.caret = st.anchor = p;
        }
        changed = true;
        break;
      case Key::kDelete:
        if (!erase_selection() && st.caret < text.size()) {
          std::size_t q = NextBoundary(text, st.caret);
          text.erase(st.caret, q - st.caret);
        }
        changed = true;
        break;
      case Key::kA:
        if (e.mods.ctrl) st.anchor = 0, st.caret = text.size();
        break;
      case Key::kC:
      case Key::kX:
        if (e.mods.ctrl && st.caret != st.anchor && clipboard_.set) {
          std::size_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
          clipboard_.set(text.substr(a, b - a));
          if (e.key == Key::kX) changed |= erase_selection();
        }
        break;
      case Key::kV:
        if (e.mods.ctrl && clipboard_.get) insert(clipboard_.get());
        break;
      default:
        break;
    }
  }
  // Keep the caret visible inside the box.
  Node& node = nodes_[n];
  float inner = (node.p.width > 0 ? node.p.width : 200) - 2 * pad;
  for (const Hit& h : prev_hits_) {
    if (h.id == id) inner = h.rect.w - 2 * pad - (numeric ? 2 * kStepperW : 0);
  }
  float cx = fonts_->Layout(text, ts).CaretX(st.caret);
  if (cx - st.scroll_x > inner) st.scroll_x = cx - inner;
  if (cx - st.scroll_x < 0) st.scroll_x = cx;
  if (changed) another_ = true;
  return changed;
}

bool Ui::TextInput(std::string& text, const Props& p) {
  int n = Add(ElementKind::kTextInput, p, false);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  if (!p.disabled) {
    Interactive(n, id, true);
    if (focus_ == id) changed = EditText(n, id, text, false);
  }
  nodes_[n].text = text;
  return changed;
}

bool Ui::NumberInput(double& value, double min, double max, double step, const Props& p) {
  int n = Add(ElementKind::kNumberInput, p, false);
  const std::uint64_t id = nodes_[n].id;
  const std::uint64_t down_id = Mix64(id, 0xD0) & ~0xFFull, up_id = Mix64(id, 0x0D) & ~0xFFull;
  WidgetState& st = State(id);
  bool changed = false;
  auto set = [&](double v) {
    v = std::clamp(v, min, max);
    if (v != value) {
      value = v;
      changed = true;
    }
  };
  if (!p.disabled) {
    Interactive(n, id, true);
    if (Clicked(down_id | 0x02)) set(value - step), st.editing = false;
    if (Clicked(up_id | 0x02)) set(value + step), st.editing = false;
    if (focus_ == id) {
      if (!st.editing) {
        st.edit = FormatNumber(value);
        st.editing = true;
      }
      for (const InputEvent& e : EventsFor(focus_events_, id)) {
        if (e.type == InputEvent::Type::kKeyDown && (e.key == Key::kUp || e.key == Key::kDown)) {
          set(value + (e.key == Key::kUp ? step : -step));
          st.edit = FormatNumber(value);
          st.caret = st.anchor = st.edit.size();
        }
      }
      if (EditText(n, id, st.edit, true)) {
        char* end = nullptr;
        double v = std::strtod(st.edit.c_str(), &end);
        if (!st.edit.empty() && end != nullptr && *end == '\0') set(v);
      }
      for (const InputEvent& e : EventsFor(focus_events_, id)) {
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
  nodes_[n].index = static_cast<int>(down_id >> 8);  // sub-ids are derived again when painting
  if (changed) another_ = true;
  return changed;
}

std::optional<int> Ui::PopupChoice(std::uint64_t id, int count) {
  for (int i = 0; i < count; ++i) {
    std::uint64_t item = (Mix64(id, 0xB0B) & ~0xFFull) | static_cast<std::uint64_t>(2 + std::min(i, 250));
    // Item ids share the popup's high bits; the low byte is the item number (+2).
    if (i < 250 && Clicked(item)) return i;
  }
  WidgetState& st = State(id);
  for (const InputEvent& e : EventsFor(focus_events_, id)) {
    if (e.type != InputEvent::Type::kKeyDown) continue;
    if (open_popup_ == id) {
      if (e.key == Key::kDown) st.highlight = std::min(count - 1, st.highlight + 1);
      if (e.key == Key::kUp) st.highlight = std::max(0, st.highlight - 1);
      if ((e.key == Key::kEnter || e.key == Key::kSpace) && st.highlight >= 0) return st.highlight;
    }
  }
  return std::nullopt;
}

void Ui::Popup(int anchor, std::uint64_t id, const std::vector<std::string>& items, int selected) {
  popups_.push_back({anchor, id, items, selected, {}});
}

bool Ui::Select(std::string& value, const std::vector<std::string>& items, const Props& p) {
  int n = Add(ElementKind::kSelect, p, false);
  const std::uint64_t id = nodes_[n].id;
  int sel = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == value) sel = static_cast<int>(i);
  }
  bool changed = false;
  if (!p.disabled) {
    Interactive(n, id, true);
    WidgetState& st = State(id);
    if (Clicked(id)) {
      open_popup_ = open_popup_ == id ? 0 : id;
      st.highlight = sel;
      another_ = true;
    }
    for (const InputEvent& e : EventsFor(focus_events_, id)) {
      if (e.type == InputEvent::Type::kKeyDown && open_popup_ != id &&
          (e.key == Key::kEnter || e.key == Key::kSpace || e.key == Key::kDown)) {
        open_popup_ = id;
        st.highlight = std::max(0, sel);
        another_ = true;
        focus_events_.clear();  // the opening key is not also a choice
        break;
      }
    }
    if (open_popup_ == id) {
      if (auto c = PopupChoice(id, static_cast<int>(items.size()))) {
        if (items[*c] != value) {
          value = items[*c];
          changed = true;
        }
        open_popup_ = 0;
        another_ = true;
      }
    }
    if (open_popup_ == id) Popup(n, id, items, sel);
  }
  nodes_[n].text = value;
  nodes_[n].items = items;
  nodes_[n].index = sel;
  return changed;
}

std::optional<int> Ui::MenuButton(std::string_view text, const std::vector<std::string>& items,
                                  const Props& p) {
  int n = Add(ElementKind::kMenuButton, p, false);
  const std::uint64_t id = nodes_[n].id;
  nodes_[n].text = std::string(text);
  nodes_[n].items = items;
  std::optional<int> chosen;
  if (!p.disabled) {
    Interactive(n, id, true);
    if (Clicked(id)) {
      open_popup_ = open_popup_ == id ? 0 : id;
      State(id).highlight = 0;
      another_ = true;
    }
    for (const InputEvent& e : EventsFor(focus_events_, id)) {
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

bool Ui::Segmented(int& index, const std::vector<std::string>& items, const Props& p) {
  int n = Add(ElementKind::kSegmented, p, false);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  if (!p.disabled) {
    Interactive(n, id, true);
    const std::uint64_t base = Mix64(id, 0x5E6) & ~0xFFull;
    for (std::size_t i = 0; i < items.size() && i < 250; ++i) {
      if (Clicked(base | (2 + i))) {
        focus_ = id;
        focus_visible_ = false;
        if (index != static_cast<int>(i)) {
          index = static_cast<int>(i);
          changed = true;
        }
      }
    }
    for (const InputEvent& e : EventsFor(focus_events_, id)) {
      if (e.type != InputEvent::Type::kKeyDown || items.empty()) continue;
      if (e.key == Key::kLeft && index > 0) --index, changed = true;
      if (e.key == Key::kRight && index + 1 < static_cast<int>(items.size())) ++index, changed = true;
    }
  }
  nodes_[n].items = items;
  nodes_[n].index = index;
  if (changed) another_ = true;
  return changed;
}

bool Ui::SideList(std::string& selected_key, const std::vector<ListItem>& items, const Props& p) {
  int n = Add(ElementKind::kSideList, p, false);
  const std::uint64_t id = nodes_[n].id;
  bool changed = false;
  WidgetState& st = State(id);
  if (auto it = wheel_.find(id); it != wheel_.end()) st.list_scroll.offset -= it->second * 48;
  if (!p.disabled) {
    Interactive(n, id, true);
    const std::uint64_t base = Mix64(id, 0x11) & ~0xFFull;
    for (std::size_t i = 0; i < items.size() && i < 250; ++i) {
      if (Clicked(base | (2 + i))) {
        focus_ = id;
        focus_visible_ = false;
        if (selected_key != items[i].key) {
          selected_key = items[i].key;
          changed = true;
        }
      }
    }
    for (const InputEvent& e : EventsFor(focus_events_, id)) {
      if (e.type != InputEvent::Type::kKeyDown || items.empty()) continue;
      int cur = -1;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].key == selected_key) cur = static_cast<int>(i);
      }
      int next = cur;
      if (e.key == Key::kDown) next = std::min(static_cast<int>(items.size()) - 1, cur + 1);
      if (e.key == Key::kUp) next = std::max(0, cur - 1);
      if (next != cur && next >= 0) {
        selected_key = items[next].key;
        changed = true;
      }
    }
  }
  nodes_[n].list = items;
  nodes_[n].text = selected_key;
  nodes_[n].scroll = &st.list_scroll;
  if (changed) another_ = true;
  return changed;
}

// ---------------------------------------------------------------------------------------------------
// Layout

float Ui::MaxContentWidth(int i) {
  Node& n = nodes_[i];
  if (n.max_w >= 0) return n.max_w;
  float w = 0;
  const Props& p = n.p;
  if (p.width >= 0) {
    w = p.width;
  } else {
    switch (n.kind) {
      case ElementKind::kText:
        w = fonts_->Measure(n.text, StyleOf(p)).w;
        break;
      case ElementKind::kRow: {
        int count = 0;
        float widest = 0;
        for (int c : n.children) {
          if (nodes_[c].p.absolute) continue;
          float cw = MaxContentWidth(c);
          w += cw;
          widest = std::max(widest, cw);
          ++count;
        }
        if (p.equal_items) w = widest * count;
        w += p.gap * std::max(0, count - 1) + p.padding.horizontal();
        break;
      }
      case ElementKind::kBox:
      case ElementKind::kColumn:
      case ElementKind::kScroll:
      case ElementKind::kField:
        for (int c : n.children) {
          if (!nodes_[c].p.absolute) w = std::max(w, MaxContentWidth(c));
        }
        w += p.padding.horizontal();
        break;
      case ElementKind::kButton:
      case ElementKind::kPrimaryButton:
      case ElementKind::kMenuButton: {
        Insets pad = ButtonPad(p);
        w = fonts_->Measure(n.text, {ButtonFont(p), kWeightMedium, false}).w + pad.horizontal() +
            (n.kind == ElementKind::kMenuButton ? 20 : 0);
        break;
      }
      case ElementKind::kSwitch:
        w = kSwitchW;
        break;
      case ElementKind::kTextInput:
        w = 200;
        break;
      case ElementKind::kNumberInput:
        w = 160;
        break;
      case ElementKind::kSelect: {
        float widest = 0;
        for (const std::string& s : n.items) widest = std::max(widest, fonts_->Measure(s, {13}).w);
        w = std::max(160.f, widest + 48);
        break;
      }
      case ElementKind::kSegmented: {
        float widest = 0;
        for (const std::string& s : n.items)
          widest = std::max(widest, fonts_->Measure(s, {13, kWeightMedium}).w);
        w = (widest + 28) * static_cast<float>(n.items.size()) + 6;
        break;
      }
      case ElementKind::kSideList:
        w = 200;
        break;
      case ElementKind::kDivider:
        w = 1;
        break;
      default:
        w = 0;
    }
  }
  if (p.min_width >= 0) w = std::max(w, p.min_width);
  n.max_w = w;
  return w;
}

// Main-axis sizes of the flow children of a row (widths) or a column (heights, given the width).
std::vector<float> Ui::MainSizes(int i, float inner, bool row) {
  Node& n = nodes_[i];
  std::vector<int> kids;
  for (int c : n.children) {
    if (!nodes_[c].p.absolute) kids.push_back(c);
  }
  std::vector<float> size(kids.size(), 0), basis(kids.size(), 0);
  if (kids.empty()) return size;
  const float avail = inner - n.p.gap * static_cast<float>(kids.size() - 1);
  if (n.p.equal_items) {
    std::fill(size.begin(), size.end(), std::max(0.f, avail / static_cast<float>(kids.size())));
    return size;
  }
  const float cross = row ? 0 : inner;  // unused for rows
  (void)cross;
  float sum = 0, grow_total = 0;
  std::vector<bool> fixed(kids.size(), false);
  for (std::size_t k = 0; k < kids.size(); ++k) {
    Node& c = nodes_[kids[k]];
    const float fixed_main = row ? c.p.width : c.p.height;
    float g = c.p.grow_factor;
    if (row && c.p.fill_w && g == 0) g = 1;
    if (fixed_main >= 0) {
      basis[k] = fixed_main;
      fixed[k] = true;
    } else if (g > 0) {
      basis[k] = row ? std::max(0.f, c.p.min_width) : 0;
      grow_total += g;
    } else if (row) {
      basis[k] = MaxContentWidth(kids[k]);
    } else {
      float cw = n.rect.w;  // set by the caller before asking for column sizes
      basis[k] = HeightFor(kids[k], cw);
    }
    sum += basis[k];
  }
  float free = avail - sum;
  size = basis;
  if (free > 0 && grow_total > 0) {
    for (std::size_t k = 0; k < kids.size(); ++k) {
      Node& c = nodes_[kids[k]];
      float g = c.p.grow_factor;
      if (row && c.p.fill_w && g == 0) g = 1;
      if (!fixed[k] && g > 0) size[k] += free * g / grow_total;
    }
  } else if (free < 0) {
    float shrink_total = 0;
    auto can_shrink = [&](std::size_t k) {
      Node& c = nodes_[kids[k]];
      if (fixed[k] || c.p.no_shrink) return false;
      if (row) return c.kind != ElementKind::kSwitch;
      return c.kind == ElementKind::kScroll || c.kind == ElementKind::kSideList || c.p.grow_factor > 0;
    };
    for (std::size_t k = 0; k < kids.size(); ++k) {
      if (can_shrink(k)) shrink_total += basis[k];
    }
    if (shrink_total > 0) {
      for (std::size_t k = 0; k < kids.size(); ++k) {
        if (!can_shrink(k)) continue;
        float floor_v = row ? std::max(0.f, nodes_[kids[k]].p.min_width) : 0;
        size[k] = std::max(floor_v, basis[k] + free * basis[k] / shrink_total);
      }
    }
  }
  return size;
}

float Ui::HeightFor(int i, float width) {
  Node& n = nodes_[i];
  if (n.p.height >= 0) return n.p.height;
  if (n.hf_w == width) return n.hf_h;
  const Props& p = n.p;
  const float inner_w = std::max(0.f, width - p.padding.horizontal());
  float h = 0;
  switch (n.kind) {
    case ElementKind::kText:
      h = fonts_->Measure(n.text, StyleOf(p), p.single_line ? std::numeric_limits<float>::infinity() : width)
              .h;
      break;
    case ElementKind::kRow: {
      float saved = n.rect.w;
      n.rect.w = width;
      std::vector<float> ws = MainSizes(i, inner_w, true);
      n.rect.w = saved;
      std::size_t k = 0;
      for (int c : n.children) {
        if (nodes_[c].p.absolute) continue;
        h = std::max(h, HeightFor(c, ws[k++]));
      }
      h += p.padding.vertical();
      break;
    }
    case ElementKind::kBox:
    case ElementKind::kColumn:
    case ElementKind::kField: {
      int count = 0;
      for (int c : n.children) {
        Node& cn = nodes_[c];
        if (cn.p.absolute) continue;
        float cw = inner_w;
        if (cn.p.width >= 0) {
          cw = cn.p.width;
        } else if (p.cross != Align::kStretch && !cn.p.fill_w && !cn.p.fill_parent) {
          cw = std::min(MaxContentWidth(c), inner_w);
        }
        h += HeightFor(c, cw);
        ++count;
      }
      h += p.gap * std::max(0, count - 1) + p.padding.vertical();
      break;
    }
    case ElementKind::kScroll:
      h = p.padding.vertical();
      break;
    case ElementKind::kButton:
    case ElementKind::kPrimaryButton:
    case ElementKind::kMenuButton: {
      Insets pad = ButtonPad(p);
      h = fonts_->LineHeight({ButtonFont(p)}) + pad.vertical();
      break;
    }
    case ElementKind::kSwitch:
      h = kSwitchH;
      break;
    case ElementKind::kTextInput:
    case ElementKind::kNumberInput:
    case ElementKind::kSelect:
      h = kControlHeight;
      break;
    case ElementKind::kSegmented:
      h = kSegmentH;
      break;
    case ElementKind::kSideList:
      h = kListItemH * static_cast<float>(n.list.size()) + p.padding.vertical();
      break;
    case ElementKind::kDivider:
      h = 1;
      break;
    default:
      h = 0;
  }
  n.hf_w = width;
  n.hf_h = h;
  return h;
}

void Ui::Place(int i, Rect r) {
  Node& n = nodes_[i];
  n.rect = r;
  const Props& p = n.p;
  Rect in{r.x + p.padding.left, r.y + p.padding.top, std::max(0.f, r.w - p.padding.horizontal()),
          std::max(0.f, r.h - p.padding.vertical())};
  // Absolute children cover the whole box.
  for (int c : n.children) {
    if (nodes_[c].p.absolute) Place(c, r);
  }
  auto cross_place = [](Align a, float start, float avail, float size) {
    switch (a) {
      case Align::kCenter:
        return start + (avail - size) / 2;
      case Align::kEnd:
        return start + avail - size;
      default:
        return start;
    }
  };
  switch (n.kind) {
    case ElementKind::kRow: {
      std::vector<float> ws = MainSizes(i, in.w, true);
      float total = 0;
      for (float w : ws) total += w;
      total += p.gap * static_cast<float>(std::max<std::size_t>(1, ws.size()) - 1);
      float x = p.centre_child ? in.x + std::max(0.f, (in.w - total) / 2) : in.x;
      std::size_t k = 0;
      for (int c : n.children) {
        Node& cn = nodes_[c];
        if (cn.p.absolute) continue;
        float w = ws[k++];
        float h;
        Align a = p.centre_child ? Align::kCenter : p.cross;
        if (cn.p.height >= 0) {
          h = cn.p.height;
          if (a == Align::kStretch) a = Align::kStart;
        } else if (a == Align::kStretch || cn.p.fill_parent) {
          h = in.h;
          a = Align::kStart;
        } else {
          h = std::min(HeightFor(c, w), std::max(in.h, HeightFor(c, w)));
        }
        Place(c, {x, cross_place(a, in.y, in.h, h), w, h});
        x += w + p.gap;
      }
      break;
    }
    case ElementKind::kBox:
    case ElementKind::kColumn:
    case ElementKind::kField:
    case ElementKind::kScroll: {
      const bool scroll = n.kind == ElementKind::kScroll;
      // Child widths first, then heights.
      std::vector<int> kids;
      std::vector<float> widths;
      for (int c : n.children) {
        Node& cn = nodes_[c];
        if (cn.p.absolute) continue;
        float cw = in.w;
        if (cn.p.width >= 0) {
          cw = cn.p.width;
        } else if ((p.cross != Align::kStretch || p.centre_child) && !cn.p.fill_w && !cn.p.fill_parent) {
          cw = std::min(MaxContentWidth(c), in.w);
        }
        kids.push_back(c);
        widths.push_back(cw);
      }
      std::vector<float> hs(kids.size());
      if (scroll) {
        for (std::size_t k = 0; k < kids.size(); ++k) {
          hs[k] = nodes_[kids[k]].p.fill_parent ? in.h : HeightFor(kids[k], widths[k]);
        }
      } else {
        // Column heights depend on the child widths, which MainSizes reads from rect.w of each child.
        n.rect.w = in.w;
        std::vector<float> base = MainSizes(i, in.h, false);
        n.rect = r;
        hs = base;
        // MainSizes measured children with the full inner width; fix those that are narrower.
        for (std::size_t k = 0; k < kids.size(); ++k) {
          Node& cn = nodes_[kids[k]];
          if (cn.p.height < 0 && cn.p.grow_factor == 0 && widths[k] != in.w)
            hs[k] = HeightFor(kids[k], widths[k]);
          if (cn.p.fill_parent) hs[k] = in.h;
        }
      }
      float total = 0;
      for (float h : hs) total += h;
      total += p.gap * static_cast<float>(std::max<std::size_t>(1, kids.size()) - 1);
      float y = in.y;
      if (p.centre_child && !scroll) y += std::max(0.f, (in.h - total) / 2);
      if (scroll && n.scroll) {
        n.scroll->content_height = total + p.padding.vertical();
        n.scroll->viewport_height = r.h;
        float max_off = std::max(0.f, n.scroll->content_height - r.h);
        n.scroll->offset = std::clamp(n.scroll->offset, 0.f, max_off);
        y -= n.scroll->offset;
      }
      for (std::size_t k = 0; k < kids.size(); ++k) {
        Align a = p.centre_child ? Align::kCenter : p.cross;
        float x = cross_place(a == Align::kStretch ? Align::kStart : a, in.x, in.w, widths[k]);
        Place(kids[k], {x, y, widths[k], hs[k]});
        y += hs[k] + p.gap;
      }
      break;
    }
    case ElementKind::kSideList:
      if (n.scroll) {
        n.scroll->content_height = kListItemH * static_cast<float>(n.list.size()) + p.padding.vertical();
        n.scroll->viewport_height = r.h;
        n.scroll->offset = std::clamp(n.scroll->offset, 0.f, std::max(0.f, n.scroll->content_height - r.h));
      }
      break;
    default:
      break;
  }
}

void Ui::EndFrame() {
  while (stack_.size() > 1) End();
  nodes_[0].rect = {0, 0, viewport_.w, viewport_.h};
  Place(0, {0, 0, viewport_.w, viewport_.h});
  // Hit boxes in paint order, cut by the clipping ancestors.
  std::function<void(int, Rect)> walk = [&](int i, Rect clip) {
    Node& n = nodes_[i];
    Rect vis = n.rect.Intersect(clip);
    const bool enabled = !n.p.disabled;
    switch (n.kind) {
      case ElementKind::kButton:
      case ElementKind::kPrimaryButton:
      case ElementKind::kSwitch:
      case ElementKind::kTextInput:
      case ElementKind::kSelect:
      case ElementKind::kMenuButton:
        if (enabled) hits_.push_back({n.id, vis});
        break;
      case ElementKind::kNumberInput:
        if (enabled) {
          hits_.push_back({n.id, vis});
          Rect down{n.rect.right() - 2 * kStepperW - 2, n.rect.y + 2, kStepperW, n.rect.h - 4};
          Rect up{n.rect.right() - kStepperW - 2, n.rect.y + 2, kStepperW, n.rect.h - 4};
          hits_.push_back({(Mix64(n.id, 0xD0) & ~0xFFull) | 0x02, down.Intersect(clip)});
          hits_.push_back({(Mix64(n.id, 0x0D) & ~0xFFull) | 0x02, up.Intersect(clip)});
        }
        break;
      case ElementKind::kSegmented:
        if (enabled && !n.items.empty()) {
          hits_.push_back({n.id, vis});
          const std::uint64_t base = Mix64(n.id, 0x5E6) & ~0xFFull;
          float w = (n.rect.w - 6) / static_cast<float>(n.items.size());
          for (std::size_t k = 0; k < n.items.size() && k < 250; ++k) {
            Rect s{n.rect.x + 3 + w * static_cast<float>(k), n.rect.y + 3, w, n.rect.h - 6};
            hits_.push_back({base | (2 + k), s.Intersect(clip)});
          }
        }
        break;
      case ElementKind::kSideList:
        if (enabled) {
          hits_.push_back({n.id, vis});
          const std::uint64_t base = Mix64(n.id, 0x11) & ~0xFFull;
          const float off = n.scroll ? n.scroll->offset : 0;
          for (std::size_t k = 0; k < n.list.size() && k < 250; ++k) {
            Rect s{n.rect.x + n.p.padding.left,
                   n.rect.y + n.p.padding.top + kListItemH * static_cast<float>(k) - off,
                   n.rect.w - n.p.padding.horizontal(), kListItemH};
            hits_.push_back({base | (2 + k), s.Intersect(vis)});
          }
        }
        break;
      case ElementKind::kScroll:
        hits_.push_back({n.id, vis});
        break;
      default:
        break;
    }
    Rect child_clip = (n.kind == ElementKind::kScroll || n.p.clip) ? vis : clip;
    for (int c : n.children) walk(c, child_clip);
  };
  walk(0, nodes_[0].rect);
  // Drop-downs: below their anchor, or above it when there is no room.
  for (PopupReq& pr : popups_) {
    const Rect a = nodes_[pr.anchor].rect;
    float widest = 0;
    for (const std::string& s : pr.items) widest = std::max(widest, fonts_->Measure(s, {13}).w);
    float w = std::max(a.w, widest + 48);
    float h = kPopupItemH * static_cast<float>(pr.items.size()) + 8;
    float y = a.bottom() + 4;
    if (y + h > viewport_.h && a.y - 4 - h >= 0) y = a.y - 4 - h;
    float x = std::min(a.x, std::max(0.f, viewport_.w - w));
    pr.rect = {x, y, w, h};
    hits_.push_back({(Mix64(pr.id, 0xB0B) & ~0xFFull) | 1, pr.rect});  // swallows presses between items
    for (std::size_t k = 0; k < pr.items.size() && k < 250; ++k) {
      Rect ir{x + 4, y + 4 + kPopupItemH * static_cast<float>(k), w - 8, kPopupItemH};
      hits_.push_back({(Mix64(pr.id, 0xB0B) & ~0xFFull) | (2 + k), ir});
    }
  }
  if (focus_ != 0 && std::find(focus_order_.begin(), focus_order_.end(), focus_) == focus_order_.end()) {
    focus_ = 0;
  }
  if (open_popup_ != 0 && popups_.empty()) open_popup_ = 0;
  // Hover follows the new boxes too (content may have moved under a still pointer).
  hovered_ = 0;
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (it->rect.Contains(pointer_)) {
      hovered_ = it->id;
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Queries

std::vector<ElementInfo> Ui::Elements() const {
  std::vector<ElementInfo> out;
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    out.push_back(
        {n.kind, n.rect, n.text, n.p.label, n.p.disabled, n.id == focus_ && focus_ != 0, n.id == hovered_});
  }
  return out;
}

std::optional<ElementInfo> Ui::FindInfo(std::string_view text) const {
  for (const ElementInfo& e : Elements()) {
    if (e.text == text || e.label == text) return e;
  }
  return std::nullopt;
}

std::optional<Rect> Ui::Find(std::string_view text) const {
  auto e = FindInfo(text);
  if (!e) return std::nullopt;
  return e->rect;
}

std::optional<ElementInfo> Ui::Focused() const {
  for (const ElementInfo& e : Elements()) {
    if (e.focused) return e;
  }
  return std::nullopt;
}

}  // namespace vantrel::gui
