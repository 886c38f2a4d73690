// Text editing for the single-line inputs: caret and selection by pointer and keys, typing and
// committed input-method text, clipboard, and horizontal scrolling that keeps the caret in view.
#include <algorithm>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {

// Applies the pending pointer and key input of one input field to its text. The selection is the
// span between anchor and caret, offsets into the text kept in the widget's state between calls;
// when they are equal there is only a caret. The order matters: stored offsets are clamped, a
// click or drag sets them, the events then act on them in sequence, and scrolling follows the
// final caret. An edit is reported through the return value and another_.
bool Ui::EditText(int n, std::uint64_t id, std::string& text, bool numeric) {
  WidgetState& st = State(id);
  bool changed = false;
  if (st.anchor == ~std::size_t{0}) {  // arrived by Tab: select everything
    st.anchor = 0;
    st.caret = text.size();
  }
  // The caller may have shortened the text since the last call, and erase or insert beyond its end
  // would throw.
  st.caret = std::min(st.caret, text.size());
  st.anchor = std::min(st.anchor, text.size());
  const TextStyle ts{nodes_[n].p.font_size > 0 ? nodes_[n].p.font_size : 13, kWeightRegular, false};
  if (st.click_x || st.drag_x) {
    TextLayout l = fonts_->Layout(text, ts);
    // A drag position wins over a click. Removing the padding and adding the scroll turns a place
    // in the box into one in the text: 50 with a scroll of 30 becomes 80 less kInputPad.
    const float x = *(st.drag_x ? st.drag_x : st.click_x) - kInputPad + st.scroll_x;
    const std::size_t off = l.OffsetAt(x);
    st.caret = off;
    // Only a plain click moves the anchor; a drag or shift-click keeps it and so extends the
    // selection.
    if (st.click_x && !st.click_shift) {
      st.anchor = off;
    }
    st.click_x.reset();
    if (!pointer_down_) {
      st.drag_x.reset();
    }
  }
  // The result tells Backspace and Delete whether a selection was removed, or whether they must
  // still delete a single character.
  auto erase_selection = [&]() {
    if (st.caret == st.anchor) {
      return false;
    }
    std::size_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    text.erase(a, b - a);
    st.caret = st.anchor = a;
    return true;
  };
  auto insert = [&](std::string_view s) {
    std::string clean;
    for (char c : s) {
      if (c != '\n' && c != '\r' && c != '\t') {
        clean.push_back(c);
      }
    }
    // This filters characters without checking the number's form, so "1-2" passes whole.
    if (numeric) {
      std::string digits;
      for (char c : clean) {
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
          digits.push_back(c);
        }
      }
      clean = digits;
    }
    // Input with nothing usable leaves the selection in place instead of deleting it.
    if (clean.empty()) {
      return;
    }
    erase_selection();
    text.insert(st.caret, clean);
    st.caret += clean.size();
    st.anchor = st.caret;
    changed = true;
  };
  for (const InputEvent& e : EventsFor(id)) {
    if (e.type == InputEvent::Type::kText) {
      insert(e.text);
      continue;
    }
    const bool shift = e.mods.shift;
    auto move = [&](std::size_t to) {
      st.caret = to;
      if (!shift) {
        st.anchor = to;
      }
    };
    switch (e.key) {
      case Key::kLeft:
        // Without shift, a selection collapses to its near edge instead of moving a step: caret 7
        // and anchor 3 both become 3.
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
          // Stepping by boundary rather than by one byte avoids cutting a multi-byte character in
          // half.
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
        if (e.mods.ctrl) {
          st.anchor = 0, st.caret = text.size();
        }
        break;
      case Key::kC:
      case Key::kX:
        // Without a selection nothing is copied, so the clipboard keeps its content.
        if (e.mods.ctrl && st.caret != st.anchor && clipboard_.set) {
          std::size_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
          clipboard_.set(text.substr(a, b - a));
          if (e.key == Key::kX) {
            changed |= erase_selection();
          }
        }
        break;
      case Key::kV:
        if (e.mods.ctrl && clipboard_.get) {
          // Pasting goes through insert, so it gets the same filtering and replaces the selection.
          insert(clipboard_.get());
        }
        break;
      default:
        break;
    }
  }
  // Keep the caret visible inside the box.
  const Node& node = nodes_[n];
  float inner = (node.p.width > 0 ? node.p.width : 200) - 2 * kInputPad;
  if (auto r = PrevRect(id)) {
    inner = r->w - 2 * kInputPad - (numeric ? 2 * kStepperW : 0);
  }
  const float cx = fonts_->Layout(text, ts).CaretX(st.caret);
  // Scrolling moves just far enough: with inner 100, a caret at 130 scrolls to 30, and one then
  // moved to 20 scrolls back to 20.
  if (cx - st.scroll_x > inner) {
    st.scroll_x = cx - inner;
  }
  if (cx - st.scroll_x < 0) {
    st.scroll_x = cx;
  }
  if (changed) {
    another_ = true;
  }
  return changed;
}

}  // namespace vantrel::gui
