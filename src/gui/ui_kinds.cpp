// The element kinds: for each one how it measures, which boxes take its clicks and how it looks in the
// current theme. The table at the end ties them to ElementKind; layout, hit boxes and painting read
// only that table.
#include <algorithm>
#include <limits>

#include "gui/elide.h"
#include "gui/ui_internal.h"

namespace vantrel::gui::detail {
namespace {

// --- measuring ---

float TextWidth(const Node& n, Fonts& f) { return f.Measure(n.text, StyleOf(n.p)).w; }
// Single-line text is measured at infinite width so that it cannot wrap; PaintText lays it out
// with the same choice, and the two must stay in step or the text would not fit the height asked
// for here.
float TextHeight(const Node& n, Fonts& f, float width) {
  return f.Measure(n.text, StyleOf(n.p), n.p.single_line ? std::numeric_limits<float>::infinity() : width).h;
}

// Extra width goes to the menu button alone, as room for the chevron that PaintButton draws at its
// right end. A label 50 wide with 28 of horizontal padding asks for 78 as a button and 98 as a
// menu button.
float ButtonWidth(const Node& n, Fonts& f) {
  const float chevron = n.kind == ElementKind::kMenuButton ? 20 : 0;
  return f.Measure(n.text, {ButtonFont(n.p), kWeightMedium, false}).w + ButtonPad(n.p).horizontal() + chevron;
}
// Taken from the font's line height, not from the label, so an empty label keeps the full height
// and a narrow button does not grow by wrapping.
float ButtonHeight(const Node& n, Fonts& f, float /*width*/) {
  return f.LineHeight({ButtonFont(n.p)}) + ButtonPad(n.p).vertical();
}

// Measures every item, not the chosen one, so the control keeps its width when the choice changes.
// The 48 is the two kInputPad insets plus the 28 that PaintSelect reserves for its chevron. A
// widest item of 100 gives 148, raised to 160; one of 150 gives 198.
float SelectWidth(const Node& n, Fonts& f) {
  float widest = 0;
  for (const std::string& s : n.items) {
    widest = std::max(widest, f.Measure(s, {13}).w);
  }
  return std::max(160.f, widest + 48);
}

// All segments are as wide as the widest needs, and the last 6 is the margin of 3 on each side
// that SegmentBox takes off again. With three items, the widest 52, this is 80 * 3 + 6 = 246, and
// SegmentBox gets back (246 - 6) / 3 = 80.
float SegmentedWidth(const Node& n, Fonts& f) {
  float widest = 0;
  for (const std::string& s : n.items) {
    widest = std::max(widest, f.Measure(s, {13, kWeightMedium}).w);
  }
  return (widest + 28) * static_cast<float>(n.items.size()) + 6;
}

// The full height of all items, which is only a wish: the kind may shrink in a column, and then
// the items scroll. Must match the content height set in SideListPlaced.
float SideListHeight(const Node& n, Fonts& /*f*/, float /*width*/) {
  return kListItemH * static_cast<float>(n.list.size()) + n.p.padding.vertical();
}

// A scroll area asks for no more than its padding: its content scrolls instead.
float ScrollHeight(const Node& n, Fonts& /*f*/, float /*width*/) { return n.p.padding.vertical(); }

// A constant as a template argument gives a plain function that fits KindTraits::width, where a
// lambda with a capture would not. The argument is an int, so a fractional size would lose its
// fraction.
template <int kValue>
float Fixed(const Node& /*n*/, Fonts& /*f*/) {
  return kValue;
}
template <int kValue>
float FixedHeight(const Node& /*n*/, Fonts& /*f*/, float /*width*/) {
  return kValue;
}

// Runs once the box has its final height, because the scroll range depends on it. ListItemBox
// reads the offset corrected here, for hit boxes and painting alike.
void SideListPlaced(Node& n) {
  if (!n.scroll) {
    return;
  }
  n.scroll->content_height = kListItemH * static_cast<float>(n.list.size()) + n.p.padding.vertical();
  n.scroll->viewport_height = n.rect.h;
  // Pulls the offset back when the list got shorter or the box taller. Ten items without padding
  // are 360 high; in a box of 200 the largest offset is 160, so 300 becomes 160. The inner max
  // keeps the upper bound from going below 0, which std::clamp does not allow.
  n.scroll->offset = std::clamp(n.scroll->offset, 0.f, std::max(0.f, n.scroll->content_height - n.rect.h));
}

// --- hit boxes ---

void WholeBox(const Node& n, Rect vis, Rect /*clip*/, std::vector<Hit>& out) {
  // A disabled element adds no box, so the pointer has nothing of it to match.
  if (!n.p.disabled) {
    out.push_back({n.id, n.id, vis});
  }
}

// The two boxes sit side by side and end 2 short of the right edge: with the edge at 200, "−"
// spans 146 to 172 and "+" 172 to 198. PaintNumberInput repeats the horizontal arithmetic, so
// change both together.
Rect StepperBox(const Rect& r, int k) {  // k 0: "−", 1: "+"
  return {r.right() - static_cast<float>(2 - k) * kStepperW - 2, r.y + 2, kStepperW, r.h - 4};
}

void NumberHits(const Node& n, Rect vis, Rect clip, std::vector<Hit>& out) {
  if (n.p.disabled) {
    return;
  }
  // The whole field goes first and the steppers after it, since later boxes lie on top; in the
  // other order the field would cover its own buttons.
  out.push_back({n.id, n.id, vis});
  out.push_back({SubId(n.id, Part::kStepDown), n.id, StepperBox(n.rect, 0).Intersect(clip)});
  out.push_back({SubId(n.id, Part::kStepUp), n.id, StepperBox(n.rect, 1).Intersect(clip)});
}

// Divides by the number of items, so callers must rule out an empty list first. It works from the
// placed width, not the measured one, so the segments fill a stretched control: 306 wide with
// three items gives 100 each, starting 3, 103 and 203 from the left.
Rect SegmentBox(const Node& n, std::size_t k) {
  const float w = (n.rect.w - 6) / static_cast<float>(n.items.size());
  return {n.rect.x + 3 + w * static_cast<float>(k), n.rect.y + 3, w, n.rect.h - 6};
}

void SegmentedHits(const Node& n, Rect vis, Rect clip, std::vector<Hit>& out) {
  if (n.p.disabled || n.items.empty()) {
    return;
  }
  // Lies under the segments and still takes the pointer in the margin of 3 around them.
  out.push_back({n.id, n.id, vis});
  for (std::size_t k = 0; k < n.items.size(); ++k) {
    out.push_back({SubId(n.id, Part::kSegment, k), n.id, SegmentBox(n, k).Intersect(clip)});
  }
}

// The item's full slot of kListItemH, moved up by the scroll offset. It may lie partly or wholly
// outside the list, so users must clip it. With the list at y 100, no padding and an offset of 50,
// item 2 starts at 100 + 72 - 50 = 122.
Rect ListItemBox(const Node& n, std::size_t k) {
  const float off = n.scroll ? n.scroll->offset : 0;
  return {n.rect.x + n.p.padding.left, n.rect.y + n.p.padding.top + kListItemH * static_cast<float>(k) - off,
          n.rect.w - n.p.padding.horizontal(), kListItemH};
}

}  // namespace

TextStyle ListItemStyle(bool selected) { return {13, selected ? kWeightMedium : kWeightRegular}; }

Rect ListItemTextBox(const Node& n, std::size_t k, Fonts& f) {
  Rect s = ListItemBox(n, k);
  // Leaves out the gap of 2 below the item, as PaintSideList does, so the text is centred on the
  // painted row.
  s.h -= 2;
  const std::string& badge = n.list[k].badge;
  const float badge_w = badge.empty() ? 0 : f.Measure(badge, {11, kWeightMedium}).w + 14;
  // Insets of 14 on the left and 10 on the right, plus the badge and a gap of 6. In an item 200
  // wide with a badge text of 16, the badge is 30 wide and the text gets 200 - 24 - 36 = 140: it
  // ends at 154, and the badge starts at 160.
  return {s.x + 14, s.y, s.w - 24 - (badge_w > 0 ? badge_w + 6 : 0), s.h};
}

std::string ListItemShown(const Node& n, std::size_t k, Fonts& f) {
  const ListItem& it = n.list[k];
  // In a side list the node's text holds the key of the selected item. The selected item is
  // heavier, so it must be shortened in the style it is painted with.
  return ElideText(f, it.text, ListItemStyle(it.key == n.text), ListItemTextBox(n, k, f).w);
}

namespace {

void SideListHits(const Node& n, Rect vis, Rect /*clip*/, std::vector<Hit>& out) {
  if (n.p.disabled) {
    return;
  }
  out.push_back({n.id, n.id, vis, true});
  for (std::size_t k = 0; k < n.list.size(); ++k) {
    // Cut by the list's own visible box, not just by the outer clip: scrolled items can lie
    // outside the list and would otherwise take clicks there. The slot is used at full height, so
    // there is no dead gap between items.
    out.push_back({SubId(n.id, Part::kListItem, k), n.id, ListItemBox(n, k).Intersect(vis)});
  }
}

// Does not look at `disabled`, so a disabled area still takes the wheel. CollectHits adds this box
// before visiting the children, which puts theirs on top.
void ScrollHits(const Node& n, Rect vis, Rect /*clip*/, std::vector<Hit>& out) {
  out.push_back({n.id, n.id, vis, true});
}

// --- painting ---

void PaintText(const PaintContext& c, const Node& n) {
  const Props& pr = n.p;
  const Rect r = n.rect;
  // The extra half unit keeps text that was measured at exactly this width from wrapping through
  // rounding.
  TextLayout l = c.fonts.Layout(n.text, StyleOf(pr),
                                pr.single_line ? std::numeric_limits<float>::infinity() : r.w + 0.5f);
  // Centred in height, but text taller than its box starts at the top instead of rising above it.
  const float y = r.y + std::max(0.f, (r.h - l.height()) / 2);
  const Color color = Dim(pr.text_color.value_or(c.t.text), pr.disabled);
  c.fonts.Draw(c.p, l, {r.x, y}, color, r.w, pr.text_align, pr.shadow ? &*pr.shadow : nullptr);
}

void PaintDivider(const PaintContext& c, const Node& n) {
  const Rect r = n.rect;
  const Color color = n.p.background.value_or(c.t.border);
  // The line runs along the longer side of the box, centred across the other; a square box gives a
  // horizontal one.
  if (r.w >= r.h) {
    c.p.FillRect({r.x, r.y + (r.h - 1) / 2, r.w, 1}, color);
  } else {
    c.p.FillRect({r.x + (r.w - 1) / 2, r.y, 1, r.h}, color);
  }
}

void PaintButton(const PaintContext& c, const Node& n) {
  const Props& pr = n.p;
  const Rect r = n.rect;
  const Theme& t = c.t;
  const bool dis = pr.disabled;
  // A background set by the caller shows only at rest or when disabled: the theme's pressed and
  // hover colours replace it, and pressed wins when both hold.
  Color bg = pr.background.value_or(t.control);
  if (!dis && c.pressed) {
    bg = t.control_pressed;
  } else if (!dis && c.hover) {
    bg = t.control_hover;
  }
  const float rad = pr.radius > 0 ? pr.radius : 8;
  c.p.FillRect(r, Dim(bg, dis), rad);
  c.p.StrokeRect(r, Dim(pr.border_color.value_or(t.control_border), dis),
                 pr.border_width > 0 ? pr.border_width : 1, rad);
  const Color fg = Dim(pr.text_color.value_or(t.text), dis);
  if (n.kind == ElementKind::kMenuButton) {
    // Centring in a box 18 narrower moves the label 9 to the left, to balance the chevron.
    TextIn(c, n.text, {ButtonFont(pr), kWeightMedium}, {r.x, r.y, r.w - 18, r.h}, fg, 0.5f);
    icons::ChevronDown().Draw(c.p, {r.right() - 26, r.y + (r.h - 14) / 2, 14, 14}, t.muted_text);
  } else {
    TextIn(c, n.text, {ButtonFont(pr), kWeightMedium}, r, fg, 0.5f);
  }
  if (c.focused && c.focus_visible) {
    FocusRing(c.p, r, rad, t);
  }
}

void PaintPrimaryButton(const PaintContext& c, const Node& n) {
  const Props& pr = n.p;
  const Rect r = n.rect;
  const Theme& t = c.t;
  const bool dis = pr.disabled;
  Color bg = pr.background.value_or(t.accent);
  if (!dis && c.pressed) {
    bg = t.accent_pressed;
  } else if (!dis && c.hover) {
    bg = t.accent_hover;
  }
  const float rad = pr.radius > 0 ? pr.radius : 8;
  // Disabled fades the fill towards the surface colour here instead of going through Dim.
  if (dis) {
    bg = Mix(t.surface, bg, 0.45f);
  }
  c.p.FillRect(r, bg, rad);
  const Color fg = pr.text_color.value_or(t.on_accent);
  TextIn(c, n.text, {ButtonFont(pr), kWeightSemibold}, r, dis ? fg.Faded(0.85f) : fg, 0.5f);
  if (c.focused && c.focus_visible) {
    FocusRing(c.p, r, rad, t);
  }
}

void PaintSwitch(const PaintContext& c, const Node& n) {
  const Rect r = n.rect;
  const Theme& t = c.t;
  const bool dis = n.p.disabled;
  // The track keeps its fixed size at the left edge, centred in height, however large the box is.
  const Rect tr{r.x, r.y + (r.h - kSwitchH) / 2, kSwitchW, kSwitchH};
  const Color track = n.on ? (c.hover ? t.accent_hover : t.accent)
                           : (c.hover ? Mix(t.track_off, t.text, 0.08f) : t.track_off);
  c.p.FillRect(tr, Dim(track, dis), kSwitchH / 2);
  const float knob = kSwitchH - 4;
  // The knob is 18 wide with 2 around it: in a track from 0 to 40 it spans 20 to 38 when on and 2
  // to 20 when off.
  const Rect kr{n.on ? tr.right() - knob - 2 : tr.x + 2, tr.y + 2, knob, knob};
  c.p.FillRect({kr.x, kr.y + 0.5f, kr.w, kr.h}, Color::Black(35), knob / 2);
  c.p.FillRect(kr, Dim(Color::White(), dis), knob / 2);
  if (c.focused && c.focus_visible) {
    FocusRing(c.p, tr, kSwitchH / 2, t);
  }
}

// The frame shared by text inputs, number inputs and selects; returns the box for the text.
Rect PaintInputFrame(const PaintContext& c, const Node& n, float right_reserve) {
  const Props& pr = n.p;
  const Rect r = n.rect;
  const Theme& t = c.t;
  const bool dis = pr.disabled;
  const bool select = n.kind == ElementKind::kSelect;
  const float rad = pr.radius > 0 ? pr.radius : 8;
  Color bg = t.control;
  if (select && c.hover && !dis) {
    bg = t.control_hover;
  }
  c.p.FillRect(r, Dim(bg, dis), rad);
  // Text fields light up with the focus, however it came; a select does so only while its
  // drop-down is open.
  const bool active = (c.focused && !select) || (select && c.open);
  if (active) {
    // The halo is drawn outside the box, so a clip tight around the element would cut it off.
    c.p.StrokeRect(r.Inset(-3), t.accent.WithAlpha(46), 3, rad + 3);
    c.p.StrokeRect(r, t.accent, 1.5f, rad);
  } else {
    c.p.StrokeRect(r, Dim(c.hover && !dis ? Mix(t.control_border, t.text, 0.18f) : t.control_border, dis), 1,
                   rad);
    // Reached by a closed select that has the focus; a focused text field took the branch above.
    if (c.focused && c.focus_visible) {
      FocusRing(c.p, r, rad, t);
    }
  }
  // `right_reserve` is the space the caller keeps for its chevron or steppers. The width stops at
  // 0 in a very narrow box.
  return {r.x + kInputPad, r.y, std::max(0.f, r.w - 2 * kInputPad - right_reserve), r.h};
}

void PaintSelect(const PaintContext& c, const Node& n) {
  const Rect tb = PaintInputFrame(c, n, 28);
  const Rect r = n.rect;
  const bool dis = n.p.disabled;
  TextIn(c, n.text, {n.p.font_size > 0 ? n.p.font_size : 13, kWeightRegular}, tb, Dim(c.t.text, dis), 0);
  icons::ChevronDown().Draw(c.p, {r.right() - 26, r.y + (r.h - 16) / 2, 16, 16}, Dim(c.t.muted_text, dis));
}

// The editable text with its selection and caret (the caret only while focused).
void PaintEditText(const PaintContext& c, const Node& n, Rect tb) {
  const Props& pr = n.p;
  const Rect r = n.rect;
  const Theme& t = c.t;
  const TextStyle st{pr.font_size > 0 ? pr.font_size : 13, kWeightRegular};
  // Without the focus the state is ignored: no selection, no caret, and the text is shown from its
  // start instead of at its scrolled position.
  const WidgetState* ws = c.focused ? c.state : nullptr;
  // Keeps scrolled text inside the field. The clip must be popped at the end, so there can be no
  // early return in between.
  c.p.PushClip(tb);
  const float sx = ws ? ws->scroll_x : 0;
  TextLayout l = c.fonts.Layout(n.text, st);
  const float ty = r.y + (r.h - l.height()) / 2;
  if (n.text.empty() && !pr.placeholder.empty()) {
    TextIn(c, pr.placeholder, st, tb, t.muted_text.Faded(0.8f), 0);
  } else {
    if (ws && ws->caret != ws->anchor) {
      // The anchor may lie on either side of the caret, and both orders must give the same span.
      // It is filled before the text is drawn, so the glyphs stay on top.
      const float a = l.CaretX(std::min(ws->caret, ws->anchor)),
                  b = l.CaretX(std::max(ws->caret, ws->anchor));
      c.p.FillRect({tb.x + a - sx, ty + 1, b - a, l.height() - 2}, t.accent.WithAlpha(t.dark ? 90 : 60), 2);
    }
    c.fonts.Draw(c.p, l, {tb.x - sx, ty}, Dim(t.text, pr.disabled));
  }
  if (ws) {
    // Also painted over a placeholder, since it depends on the state alone. The box is written
    // through `c.caret` without a check, so the pointer must be set whenever a focused field is
    // painted.
    const float cx = l.CaretX(ws->caret);
    *c.caret = Rect{tb.x + cx - sx - 0.5f, ty + 2, 1.5f, l.height() - 4};
    c.p.FillRect(**c.caret, t.accent);
  }
  c.p.PopClip();
}

// A key recorder: an input's frame, lit while it records; its value in the text colour, a prompt muted.
void PaintKeyRecorder(const PaintContext& c, const Node& n) {
  PaintContext lit = c;
  // The shared frame lights up with the focus, so on this copy the focus counts only while
  // recording. That also silences the frame's own focus ring, which is why it is drawn separately
  // below.
  lit.focused = c.focused && n.on;
  const Rect tb = PaintInputFrame(lit, n, 0);
  const Theme& t = c.t;
  const bool dis = n.p.disabled;
  const bool value = n.index == 1;
  Color ink = value ? t.text : t.muted_text;
  // While recording, KeyRecorder sets the index to 1 only when modifiers are held, so the accent
  // colour marks an unfinished combination.
  if (n.on && value) {
    ink = t.accent;
  }
  TextIn(c, n.text, {n.p.font_size > 0 ? n.p.font_size : 13, value ? kWeightMedium : kWeightRegular}, tb,
         Dim(ink, dis), 0);
  if (!n.on && c.focused && c.focus_visible) {
    FocusRing(c.p, n.rect, n.p.radius > 0 ? n.p.radius : 8, t);
  }
}

void PaintTextInput(const PaintContext& c, const Node& n) { PaintEditText(c, n, PaintInputFrame(c, n, 0)); }

void PaintNumberInput(const PaintContext& c, const Node& n) {
  // Both steppers plus their margin of 2 on the right, so the text cannot run under them.
  const Rect tb = PaintInputFrame(c, n, 2 * kStepperW + 2);
  const Rect r = n.rect;
  const Theme& t = c.t;
  const bool dis = n.p.disabled;
  for (int k = 0; k < 2; ++k) {
    const Rect b{r.right() - static_cast<float>(2 - k) * kStepperW - 2, r.y + 4, kStepperW, r.h - 8};
    const std::uint64_t sid = SubId(n.id, k == 0 ? Part::kStepDown : Part::kStepUp);
    // Compares the same SubId that NumberHits put on the box, so the highlight follows the area
    // that takes the click.
    if (!dis && c.hovered == sid) {
      c.p.FillRect(b.Inset(1, 0), t.control_hover, 6);
    }
    const Color ic = Dim(t.muted_text, dis);
    const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    c.p.FillRect({cx - 5, cy - 0.75f, 10, 1.5f}, ic, 0.75f);
    if (k == 1) {
      c.p.FillRect({cx - 0.75f, cy - 5, 1.5f, 10}, ic, 0.75f);
    }
  }
  // The separator fills the one unit just left of "−", which starts 54 from the right edge.
  c.p.FillRect({r.right() - 2 * kStepperW - 3, r.y + 8, 1, r.h - 16}, t.border);
  PaintEditText(c, n, tb);
}

void PaintSegmented(const PaintContext& c, const Node& n) {
  const Rect r = n.rect;
  const Theme& t = c.t;
  const bool dis = n.p.disabled;
  c.p.FillRect(r, t.dark ? Color::Hex(0x17181C) : Color::Hex(0xECEEF2), 9);
  // Must come before the loop's use of SegmentBox stays meaningful: an empty control shows only
  // its ground, without a focus ring.
  if (n.items.empty()) {
    return;
  }
  for (std::size_t k = 0; k < n.items.size(); ++k) {
    const Rect s = SegmentBox(n, k);
    // An index of -1 matches no segment, so nothing is shown as selected.
    const bool sel = static_cast<int>(k) == n.index;
    if (sel) {
      c.p.FillRect({s.x, s.y + 1, s.w, s.h}, Color::Black(t.dark ? 60 : 18), 7);
      c.p.FillRect(s, t.dark ? Color::Hex(0x34373F) : Color::White(), 7);
    } else if (c.hovered == SubId(n.id, Part::kSegment, k) && !dis) {
      c.p.FillRect(s, t.dark ? Color::White(12) : Color::Black(10), 7);
    }
    TextIn(c, n.items[k], {13, sel ? kWeightSemibold : kWeightMedium}, s,
           Dim(sel ? t.text : t.muted_text, dis), 0.5f);
  }
  if (c.focused && c.focus_visible) {
    FocusRing(c.p, r, 9, t);
  }
}

void PaintSideList(const PaintContext& c, const Node& n) {
  const Rect r = n.rect;
  const Theme& t = c.t;
  c.p.PushClip(r);
  for (std::size_t k = 0; k < n.list.size(); ++k) {
    const ListItem& it = n.list[k];
    Rect s = ListItemBox(n, k);
    s.h -= 2;
    // Skips items scrolled wholly out of view; partly visible ones are painted and cut by the clip
    // above.
    if (s.bottom() < r.y || s.y > r.bottom()) {
      continue;
    }
    // Selection goes by key, not by position, so it survives reordering, and items that share a
    // key are all shown selected.
    const bool sel = it.key == n.text;
    if (sel) {
      c.p.FillRect(s, t.selection, 8);
      c.p.FillRect({s.x + 1, s.y + 9, 3, s.h - 18}, t.accent, 1.5f);
    } else if (c.hovered == SubId(n.id, Part::kListItem, k)) {
      c.p.FillRect(s, t.dark ? Color::White(10) : Color::Black(8), 8);
    }
    if (!it.badge.empty()) {
      TextLayout bl = c.fonts.Layout(it.badge, {11, kWeightMedium});
      // The same 14 of padding as in ListItemTextBox, which keeps the text clear of the badge;
      // change both together.
      const float badge_w = bl.width + 14;
      const Rect b{s.right() - 10 - badge_w, s.y + (s.h - 20) / 2, badge_w, 20};
      Color ground = t.dark ? Color::White(20) : Color::Black(14);
      Color ink = t.muted_text;
      if (it.badge_tone != BadgeTone::kNeutral) {
        ink = it.badge_tone == BadgeTone::kDanger ? t.danger : t.warning;
        ground = ink.WithAlpha(t.dark ? 46 : 30);
      }
      c.p.FillRect(b, ground, 10);
      c.fonts.Draw(c.p, bl, {b.x, b.y + (20 - bl.height()) / 2}, ink, b.w, 0.5f);
    }
    const Rect tb = ListItemTextBox(n, k, c.fonts);
    c.p.PushClip(tb);
    TextIn(c, ListItemShown(n, k, c.fonts), ListItemStyle(sel), tb,
           sel ? t.text : Mix(t.text, t.muted_text, 0.25f), 0);
    c.p.PopClip();
  }
  c.p.PopClip();
  if (c.focused && c.focus_visible) {
    FocusRing(c.p, r, 8, t);
  }
}

void PaintScrollBar(const PaintContext& c, const Node& n) {
  const Rect r = n.rect;
  if (!n.scroll || n.scroll->content_height <= r.h + 0.5f) {
    return;
  }
  const float track = r.h - 8;
  // The thumb takes the visible share of the track, but at least 24. In a box 208 high with
  // content of 832 the track is 200 and the thumb 50; at offset 312 of 624 it sits halfway, 4 +
  // 150 * 0.5 = 79 below the top.
  const float thumb = std::max(24.f, track * r.h / n.scroll->content_height);
  const float max_off = n.scroll->content_height - r.h;
  const float y = r.y + 4 + (track - thumb) * (max_off > 0 ? n.scroll->offset / max_off : 0);
  c.p.FillRect({r.right() - 8, y, 5, thumb}, c.t.dark ? Color::White(60) : Color::Black(55), 2.5f);
}

void PaintImage(const PaintContext& c, const Node& n) {
  if (n.bitmap) {
    c.p.DrawBitmap(*n.bitmap, n.rect, n.p.radius);
  }
}

void PaintIcon(const PaintContext& c, const Node& n) {
  if (n.icon) {
    n.icon->Draw(c.p, n.rect, n.p.text_color.value_or(c.t.text));
  }
}

void PaintCanvas(const PaintContext& c, const Node& n) {
  // Calling an empty std::function would throw, so a canvas without a callback paints nothing.
  if (n.draw) {
    n.draw(c.p, n.rect);
  }
}

// --- the table ---

KindTraits Container(Flow flow) {
  KindTraits k;
  k.flow = flow;
  return k;
}

KindTraits Leaf(float (*width)(const Node&, Fonts&), float (*height)(const Node&, Fonts&, float),
                void (*paint)(const PaintContext&, const Node&)) {
  // Flow::kLeaf is the default of KindTraits. Null arguments are allowed and leave that hook
  // unset.
  KindTraits k;
  k.width = width;
  k.height = height;
  k.paint = paint;
  return k;
}

KindTraits Control(float (*width)(const Node&, Fonts&), float (*height)(const Node&, Fonts&, float),
                   void (*paint)(const PaintContext&, const Node&),
                   void (*hits)(const Node&, Rect, Rect, std::vector<Hit>&) = WholeBox) {
  KindTraits k = Leaf(width, height, paint);
  k.hits = hits;
  return k;
}

struct Table {
  // Sized by kCanvas, which must therefore stay the last enumerator: a kind added after it would
  // index past the end. A kind without an entry below keeps the defaults, a leaf with no hooks.
  KindTraits kinds[static_cast<int>(ElementKind::kCanvas) + 1];

  KindTraits& operator[](ElementKind k) { return kinds[static_cast<int>(k)]; }

  Table() {
    auto& t = *this;
    t[ElementKind::kBox] = Container(Flow::kColumn);
    t[ElementKind::kRow] = Container(Flow::kRow);
    t[ElementKind::kColumn] = Container(Flow::kColumn);
    t[ElementKind::kField] = Container(Flow::kColumn);
    // The assignment yields the table's own entry, so the reference changes the table and not a
    // copy.
    KindTraits& scroll = t[ElementKind::kScroll] = Container(Flow::kColumn);
    scroll.scrolls = scroll.wheel = scroll.shrinks_in_column = true;
    scroll.height = ScrollHeight;
    scroll.hits = ScrollHits;
    // Painted after the children, so that they cannot cover the bar.
    scroll.paint_over = PaintScrollBar;

    t[ElementKind::kText] = Leaf(TextWidth, TextHeight, PaintText);
    t[ElementKind::kDivider] = Leaf(Fixed<1>, FixedHeight<1>, PaintDivider);
    t[ElementKind::kSpacer] = Leaf(nullptr, nullptr, nullptr);
    t[ElementKind::kImage] = Leaf(nullptr, nullptr, PaintImage);
    t[ElementKind::kIcon] = Leaf(nullptr, nullptr, PaintIcon);
    t[ElementKind::kCanvas] = Leaf(nullptr, nullptr, PaintCanvas);

    KindTraits& button = t[ElementKind::kButton] = Control(ButtonWidth, ButtonHeight, PaintButton);
    button.own_background = button.own_border = true;
    KindTraits& primary = t[ElementKind::kPrimaryButton] =
        Control(ButtonWidth, ButtonHeight, PaintPrimaryButton);
    // PaintPrimaryButton strokes no border, so `own_border` stays false.
    primary.own_background = true;
    KindTraits& menu = t[ElementKind::kMenuButton] = Control(ButtonWidth, ButtonHeight, PaintButton);
    menu.own_border = true;
    KindTraits& sw = t[ElementKind::kSwitch] =
        Control(Fixed<static_cast<int>(kSwitchW)>, FixedHeight<static_cast<int>(kSwitchH)>, PaintSwitch);
    // PaintSwitch draws its track at full width whatever the box, so a narrower box would let it
    // stick out.
    sw.shrinks_in_row = false;
    t[ElementKind::kTextInput] =
        Control(Fixed<200>, FixedHeight<static_cast<int>(kControlHeight)>, PaintTextInput);
    t[ElementKind::kKeyRecorder] =
        Control(Fixed<200>, FixedHeight<static_cast<int>(kControlHeight)>, PaintKeyRecorder);
    t[ElementKind::kNumberInput] =
        Control(Fixed<160>, FixedHeight<static_cast<int>(kControlHeight)>, PaintNumberInput, NumberHits);
    t[ElementKind::kSelect] =
        Control(SelectWidth, FixedHeight<static_cast<int>(kControlHeight)>, PaintSelect);
    t[ElementKind::kSegmented] =
        Control(SegmentedWidth, FixedHeight<static_cast<int>(kSegmentH)>, PaintSegmented, SegmentedHits);
    KindTraits& list = t[ElementKind::kSideList] =
        Control(Fixed<200>, SideListHeight, PaintSideList, SideListHits);
    list.wheel = list.shrinks_in_column = true;
    list.placed = SideListPlaced;
  }
};

}  // namespace

// The table is built on the first call, which C++ makes thread-safe, and stays unchanged, so the
// reference can be kept. `k` is not checked and must be a real ElementKind.
const KindTraits& TraitsOf(ElementKind k) {
  static const Table table;
  return table.kinds[static_cast<int>(k)];
}

}  // namespace vantrel::gui::detail
