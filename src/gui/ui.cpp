// The frame cycle of the widget layer: input matched against the previous frame's boxes, identities
// of the elements being built, the end of the frame (layout and hit boxes), and the queries.
#include "gui/ui.h"

#include <algorithm>
#include <cassert>

#include "gui/ui_internal.h"

namespace vantrel::gui {

namespace {
// Seeds the root scope, from which the identities of top-level elements are mixed; it has to be
// the same in each frame, or the kept widget states would no longer be found.
constexpr std::uint64_t kRootId = 0x5EED;
}  // namespace

Ui::Ui(Fonts& fonts) : fonts_(&fonts), theme_(Theme::Light()) {}
Ui::~Ui() = default;

Ui::WidgetState& Ui::State(std::uint64_t id) {
  auto& s = states_[id];
  if (!s) {
    s = std::make_unique<WidgetState>();
  }
  return *s;
}

const Ui::WidgetState* Ui::FindState(std::uint64_t id) const {
  auto it = states_.find(id);
  return it == states_.end() ? nullptr : it->second.get();
}

// The loop runs on after a match, so the last box filed under the id wins. Empty for an element
// that had no box in the previous frame, such as one just added.
std::optional<Rect> Ui::PrevRect(std::uint64_t id) const {
  std::optional<Rect> r;
  for (const Hit& h : prev_hits_) {
    if (h.id == id) {
      r = h.rect;
    }
  }
  return r;
}

// Hands out copies, so that a control may clear focus_events_ while it loops over the result, as
// Select and MenuButton do.
std::vector<InputEvent> Ui::EventsFor(std::uint64_t id, bool key_ups) const {
  std::vector<InputEvent> out;
  for (const auto& [owner, e] : focus_events_) {
    if (owner == id && (key_ups || e.type != InputEvent::Type::kKeyUp)) {
      out.push_back(e);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Frame cycle and input

void Ui::BeginFrame(gui::Size viewport, float scale, const Theme& theme,
                    const std::vector<InputEvent>& events) {
  viewport_ = viewport;
  scale_ = scale;
  theme_ = theme;
  // Input is matched against the boxes the last frame ended with, so boxes and focus order must be
  // handed over before the events are handled below. clear() gives the moved-from vectors a known
  // empty state.
  prev_hits_ = std::move(hits_);
  hits_.clear();
  prev_focus_order_ = std::move(focus_order_);
  focus_order_.clear();
  clicked_.clear();
  focus_events_.clear();
  wheel_.clear();
  popups_.clear();
  pressed_.clear();
  enter_unfocused_ = false;
  another_ = false;
  // Events come before the tree is rebuilt: they fill clicked_, wheel_, pressed_ and
  // focus_events_, which the element functions read during the pass.
  for (const InputEvent& e : events) {
    HandleEvent(e);
  }
  nodes_.clear();
  stack_.clear();
  scopes_.clear();
  Node root;
  root.kind = ElementKind::kBox;
  root.p.fill_parent = true;
  root.id = kRootId;
  nodes_.push_back(std::move(root));
  stack_.push_back(0);
  scopes_.push_back({kRootId});
}

// Searches from the back because the boxes are in paint order: the topmost one takes the pointer.
// The result points into prev_hits_ and holds only until the next BeginFrame.
const Ui::Hit* Ui::HitTest(Point p) const {
  for (auto it = prev_hits_.rbegin(); it != prev_hits_.rend(); ++it) {
    if (it->rect.Contains(p)) {
      return &*it;
    }
  }
  return nullptr;
}

void Ui::HandleEvent(const InputEvent& e) {
  using T = InputEvent::Type;
  switch (e.type) {
    case T::kPointerMove: {
      pointer_ = e.pos;
      const Hit* hit = HitTest(e.pos);
      hovered_ = hit ? hit->id : 0;
      // While click_x still holds the press position, moves are not recorded as a drag, so a move
      // in the same batch as its press leaves drag_x empty. drag_x counts from the box's left
      // edge: the pointer at 130 over a box at 100 gives 30.
      if (active_ != 0 && pointer_down_) {
        auto it = states_.find(active_);
        if (it != states_.end() && !it->second->click_x.has_value()) {
          if (auto r = PrevRect(active_)) {
            it->second->drag_x = e.pos.x - r->x;
          }
        }
      }
      break;
    }
    case T::kPointerLeave:
      pointer_ = {-1, -1};
      hovered_ = 0;
      break;
    case T::kPointerDown: {
      if (e.button != 0) {
        break;
      }
      pointer_ = e.pos;
      pointer_down_ = true;
      const Hit* hit = HitTest(e.pos);
      const std::uint64_t id = hit ? hit->id : 0;
      hovered_ = id;
      active_ = id;
      // A press outside an open drop-down closes it (the press on its own anchor toggles it later).
      if (open_popup_ != 0 && (hit == nullptr || hit->owner != open_popup_)) {
        open_popup_ = 0;
      }
      // Only identities registered through Focusable in the previous pass qualify; a disabled
      // button, for one, skips that call.
      const bool focusable = hit != nullptr && std::find(prev_focus_order_.begin(), prev_focus_order_.end(),
                                                         id) != prev_focus_order_.end();
      if (focusable) {
        if (focus_ != id) {
          if (auto it = states_.find(focus_); it != states_.end()) {
            it->second->editing = false;
          }
        }
        focus_ = id;
        focus_visible_ = false;
        WidgetState& st = State(id);
        if (auto r = PrevRect(id)) {
          st.click_x = e.pos.x - r->x;
        }
        st.click_shift = e.mods.shift;
        st.drag_x.reset();
      } else if (hit == nullptr || hit->scrollable) {
        focus_ = 0;  // a press on the background or an empty part of a scroll area
      }
      another_ = true;
      break;
    }
    case T::kPointerUp: {
      if (e.button != 0) {
        break;
      }
      pointer_down_ = false;
      const Hit* hit = HitTest(e.pos);
      // A click needs press and release over the same identity; a release elsewhere drops it.
      if (active_ != 0 && hit != nullptr && hit->id == active_) {
        clicked_.insert(active_);
      }
      if (auto it = states_.find(active_); it != states_.end()) {
        it->second->drag_x.reset();
      }
      active_ = 0;
      another_ = true;
      break;
    }
    case T::kWheel:
      // The innermost scrollable under the pointer takes the wheel (kept per id; applied in the build).
      for (auto it = prev_hits_.rbegin(); it != prev_hits_.rend(); ++it) {
        if (it->scrollable && it->rect.Contains(e.pos)) {
          wheel_[it->id] += e.wheel;
          break;
        }
      }
      another_ = true;
      break;
    case T::kKeyDown:
      if (e.key == Key::kEnter && focus_ == 0) {
        enter_unfocused_ = true;
        another_ = true;
      }
      // Tab, and an Esc that closes a drop-down, leave the switch before pressed_ is filled, so
      // neither KeyPressed nor the focused control sees them.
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
      if (e.key != Key::kNone) {
        pressed_.push_back(e.key);
        another_ = true;
      }
      [[fallthrough]];
    case T::kKeyUp:
    case T::kText:
      if (focus_ != 0) {
        // Tagged with the focus at this moment, so in a batch of "a", Tab, "b" the first goes to
        // the old control and the last to the new one.
        focus_events_.emplace_back(focus_, e);
        another_ = true;
      }
      break;
  }
}

void Ui::MoveFocus(bool back) {
  const auto& order = prev_focus_order_;
  if (order.empty()) {
    return;
  }
  if (auto it = states_.find(focus_); it != states_.end()) {
    it->second->editing = false;
  }
  open_popup_ = 0;
  const auto at = std::find(order.begin(), order.end(), focus_);
  if (at == order.end()) {
    focus_ = back ? order.back() : order.front();
  } else {
    // Wraps at both ends. With three controls, back from 0 gives (0 + 2) % 3 = 2 and forward from
    // 2 gives (2 + 1) % 3 = 0; adding size - 1 avoids an unsigned subtraction below zero.
    const auto i = static_cast<std::size_t>(at - order.begin());
    focus_ = order[(i + (back ? order.size() - 1 : 1)) % order.size()];
  }
  auto& st = State(focus_);
  st.caret = 0;
  st.anchor = ~std::size_t{0};  // select all on arrival (fixed up by the input)
  reveal_focus_ = true;
}

bool Ui::RevealFocus() {
  int at = -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].id == focus_) {
      at = static_cast<int>(i);
    }
  }
  if (at < 0 || focus_ == 0) {
    return false;
  }
  const Rect r = nodes_[static_cast<std::size_t>(at)].rect;
  for (int a = nodes_[static_cast<std::size_t>(at)].parent; a >= 0;
       a = nodes_[static_cast<std::size_t>(a)].parent) {
    const Node& area = nodes_[static_cast<std::size_t>(a)];
    if (!TraitsOf(area.kind).scrolls || area.scroll == nullptr) {
      continue;
    }
    // The nearest scroll area moves by the least that shows the control, with a little room around it;
    // a control taller than the area shows its top.
    constexpr float kRoom = 12;
    const Rect v = area.rect;
    float delta = 0;
    // With an area from 0 to 200, a control at 190 of height 30 gives delta 220 + 12 - 200 = 32.
    // One at 150 of height 300 first gives 262, which would push its top out of view, so the
    // second test replaces it with 150 - 12 - 0 = 138.
    if (r.bottom() + kRoom > v.bottom()) {
      delta = r.bottom() + kRoom - v.bottom();
    }
    if (r.y - delta - kRoom < v.y) {
      delta = r.y - kRoom - v.y;
    }
    if (delta == 0) {
      return false;
    }
    area.scroll->offset += delta;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Identities

std::uint64_t Ui::NextId(const Props& p, ElementKind k) {
  Scope& scope = scopes_.back();
  // A keyed element takes no position, so that it can come and go without moving its siblings.
  const std::uint64_t salt = p.key.empty() ? scope.next++ : HashText(p.key);
  // The kind is mixed in too, so that a button and a text at the same position do not share state.
  return Mix64(Mix64(scope.seed, salt), static_cast<std::uint64_t>(k));
}

void Ui::PushId(std::string_view key) {
  const std::uint64_t seed = Mix64(scopes_.back().seed, HashText(key));
  scopes_.push_back({seed, 0, true});
}

void Ui::PushId(int key) {
  const std::uint64_t seed = Mix64(Mix64(scopes_.back().seed, 0x1D), static_cast<std::uint64_t>(key));
  scopes_.push_back({seed, 0, true});
}

void Ui::PopId() {
  assert(scopes_.size() > 1 && scopes_.back().pushed && "PopId without PushId in this container");
  // Without asserts, an unmatched call does nothing: the scope of an open container is not marked
  // as pushed and stays for its End.
  if (scopes_.size() > 1 && scopes_.back().pushed) {
    scopes_.pop_back();
  }
}

int Ui::Add(ElementKind k, const Props& p) {
  Node n;
  n.kind = k;
  n.p = p;
  n.id = NextId(p, k);
  n.parent = stack_.back();
  const int idx = static_cast<int>(nodes_.size());
  // Linked by index before the push, because push_back may move the whole vector. For the same
  // reason callers keep the returned index and not a reference to the node.
  nodes_[n.parent].children.push_back(idx);
  const bool container = TraitsOf(k).flow != Flow::kLeaf;
  const std::uint64_t id = n.id;
  nodes_.push_back(std::move(n));
  if (container) {
    stack_.push_back(idx);
    scopes_.push_back({id});
  }
  return idx;
}

void Ui::End() {
  assert(stack_.size() > 1 && "End without a Begin");
  assert(!scopes_.back().pushed && "End inside a PushId scope: PopId first");
  if (stack_.size() <= 1) {
    return;
  }
  while (scopes_.size() > 1 && scopes_.back().pushed) {
    scopes_.pop_back();
  }
  const Node& n = nodes_[stack_.back()];
  if (n.kind == ElementKind::kField && !n.text.empty()) {
    // A copy, because Text adds a node and may move nodes_, leaving n and its text behind. The
    // field is still open here, so the description becomes its last child.
    std::string description = n.text;
    Text(description, Props().FontSize(12).Color(theme_.muted_text));
  }
  stack_.pop_back();
  scopes_.pop_back();
}

// ---------------------------------------------------------------------------------------------------
// End of the frame

void Ui::EndFrame() {
  assert(stack_.size() == 1 && "a Begin without its End");
  assert(scopes_.size() == 1 && "a PushId without its PopId");
  // Where asserts are off, whatever is still open gets closed here, so that layout starts with the
  // root alone on the stack.
  while (scopes_.size() > 1 && scopes_.back().pushed) {
    scopes_.pop_back();
  }
  while (stack_.size() > 1) {
    End();
    while (scopes_.size() > 1 && scopes_.back().pushed) {
      scopes_.pop_back();
    }
  }
  nodes_[0].rect = {0, 0, viewport_.w, viewport_.h};
  Place(0, {0, 0, viewport_.w, viewport_.h});
  if (reveal_focus_) {
    reveal_focus_ = false;
    if (RevealFocus()) {
      Place(0, {0, 0, viewport_.w, viewport_.h});
    }
  }
  CollectHits();
  // A control that was not offered for focus in this pass, because it is gone or disabled, loses
  // the focus.
  if (focus_ != 0 && std::find(focus_order_.begin(), focus_order_.end(), focus_) == focus_order_.end()) {
    focus_ = 0;
  }
  if (open_popup_ != 0 && popups_.empty()) {
    open_popup_ = 0;
  }
  // Hover follows the new boxes too (content may have moved under a still pointer).
  hovered_ = 0;
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (it->rect.Contains(pointer_)) {
      hovered_ = it->id;
      break;
    }
  }
  FindTooltip();
}

void Ui::FindTooltip() {
  tooltip_.reset();
  if (hovered_ == 0 || pointer_down_ || open_popup_ != 0) {
    return;
  }
  for (const Node& n : nodes_) {
    if (n.kind != ElementKind::kSideList) {
      continue;
    }
    for (std::size_t k = 0; k < n.list.size(); ++k) {
      if (SubId(n.id, Part::kListItem, k) != hovered_ || ListItemShown(n, k, *fonts_) == n.list[k].text) {
        continue;
      }
      // Below and right of the pointer, wrapped at a readable width, kept inside the window.
      constexpr float kMaxWidth = 360, kPad = 8;
      const Size s = fonts_->Measure(n.list[k].text, {12}, kMaxWidth);
      Rect r{pointer_.x + 12, pointer_.y + 20, s.w + 2 * kPad, s.h + 2 * kPad - 2};
      // Shifted left to fit: the pointer at 300, a box 200 wide and a window of 400 give min(312,
      // 200) = 200. A box that would pass the bottom goes above the pointer instead.
      r.x = std::max(0.f, std::min(r.x, viewport_.w - r.w));
      if (r.bottom() > viewport_.h) {
        r.y = pointer_.y - 8 - r.h;
      }
      tooltip_ = Tooltip{n.list[k].text, r};
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Queries

bool Ui::KeyPressed(Key key) const {
  return std::find(pressed_.begin(), pressed_.end(), key) != pressed_.end();
}

std::vector<ElementInfo> Ui::Elements() const {
  std::vector<ElementInfo> out;
  out.reserve(nodes_.size());
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    out.push_back({n.kind, n.rect, n.text, n.p.label, n.p.disabled, n.id == focus_ && focus_ != 0,
                   n.id == hovered_, n.kind == ElementKind::kKeyRecorder && n.on});
  }
  return out;
}

std::optional<ElementInfo> Ui::FindInfo(std::string_view text) const {
  // The first match in build order wins; a field's caption is therefore found before a control
  // inside it with the same label.
  for (const ElementInfo& e : Elements()) {
    if (e.text == text || e.label == text) {
      return e;
    }
  }
  return std::nullopt;
}

std::optional<Rect> Ui::Find(std::string_view text) const {
  auto e = FindInfo(text);
  if (!e) {
    return std::nullopt;
  }
  return e->rect;
}

std::optional<ElementInfo> Ui::Focused() const {
  for (const ElementInfo& e : Elements()) {
    if (e.focused) {
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::gui
