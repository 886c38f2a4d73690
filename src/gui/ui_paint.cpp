// Painting of the laid-out frame: what every element shares (backdrop, background, fill, clipping of
// the children, border) around the look of its kind (ui_kinds.cpp), and the open drop-downs on top.
#include <cmath>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {

namespace detail {

// Draws the placed tree back to front: Paint starts at node 0, PaintNode draws a node before its
// children, and the popups and tooltip follow outside the tree's clips so that they lie on top.
// Rectangles are taken as layout left them. PaintNode gathers the interaction state into a
// PaintContext for the kind's hooks, including a pointer to caret_rect_, which Paint clears first
// so that no caret from an earlier frame remains.
Color Dim(Color c, bool disabled) { return disabled ? c.Faded(0.45f) : c; }

// The ring lies 3 outside the box, and its radius grows by the same 3 to keep the corners
// concentric.
void FocusRing(Painter& p, const Rect& r, float radius, const Theme& t) {
  p.StrokeRect(r.Inset(-3), t.accent.WithAlpha(110), 2, radius + 3);
}

// The text is laid out without a width limit and centred vertically; align works across the box
// width.
void TextIn(const PaintContext& c, const std::string& s, TextStyle st, Rect box, Color color, float align) {
  TextLayout l = c.fonts.Layout(s, st);
  const float y = box.y + (box.h - l.height()) / 2;
  c.fonts.Draw(c.p, l, {box.x, y}, color, box.w, align);
}

}  // namespace detail

namespace {

// A soft drop shadow made of stacked translucent rounded rectangles.
void SoftShadow(Painter& p, const Rect& r, float radius, Color c, float spread) {
  const int steps = 4;
  // The layers go from largest to smallest and overlap towards the middle, which makes the edge
  // fade out. A spread of 8 gives outsets of 8, 6, 4 and 2, all shifted down by 4.
  for (int i = steps; i >= 1; --i) {
    const float d = spread * static_cast<float>(i) / steps;
    p.FillRect({r.x - d, r.y - d + spread * 0.5f, r.w + 2 * d, r.h + 2 * d}, c.Faded(1.f / (steps + 1)),
               radius + d);
  }
}

}  // namespace

void Ui::Paint(Painter& p) {
  caret_rect_.reset();
  PaintNode(p, 0);
  PaintPopups(p);
  PaintTooltip(p);
}

void Ui::PaintTooltip(Painter& p) {
  if (!tooltip_) {
    return;
  }
  const Theme& t = theme_;
  const Rect r = tooltip_->rect;
  SoftShadow(p, r, 6, t.shadow, 6);
  p.FillRect(r, t.popup, 6);
  p.StrokeRect(r, t.border, 1, 6);
  // The 16 is the padding of 8 on both sides; the extra half unit keeps rounding from wrapping a
  // line that just fits.
  TextLayout l = fonts_->Layout(tooltip_->text, {12}, r.w - 16 + 0.5f);
  fonts_->Draw(p, l, {r.x + 8, r.y + 7}, t.text);
}

void Ui::PaintNode(Painter& p, int i) {
  const Node& n = nodes_[i];
  const Props& pr = n.p;
  const Rect r = n.rect;
  const KindTraits& kind = TraitsOf(n.kind);
  // Id 0 means no identity. Without that test, nodes lacking an id would all look hovered whenever
  // hovered_ is 0.
  const bool hover = hovered_ == n.id && n.id != 0;
  // The initialisers are positional and must follow the field order of PaintContext. The pressed
  // state also needs hover, so it goes off when a held pointer leaves the element.
  const PaintContext c{p,
                       theme_,
                       *fonts_,
                       hovered_,
                       hover,
                       active_ == n.id && pointer_down_ && hover,
                       focus_ == n.id && n.id != 0,
                       focus_visible_,
                       open_popup_ == n.id && n.id != 0,
                       FindState(n.id),
                       &caret_rect_};

  if (pr.backdrop_blur > 0) {
    p.BackdropBlur(r, pr.backdrop_blur, pr.radius);
  }
  if (pr.background && !kind.own_background) {
    p.FillRect(r, *pr.background, pr.radius);
  }
  if (pr.fill) {
    p.FillRect(r, *pr.fill, pr.radius);
  }
  if (kind.paint) {
    kind.paint(c, n);
  }

  const bool clip = kind.scrolls || pr.clip;
  if (clip) {
    p.PushClip(r, pr.radius);
  }
  for (int child : n.children) {
    // Skip what lies entirely outside the clip (scrolled away).
    const Rect cr = nodes_[child].rect;
    const IRect cb = p.clip_bounds();
    const float s = p.scale();
    const auto f = [](int v) { return static_cast<float>(v); };
    // Rectangles are in layout units and clip bounds in pixels, hence the scale: at 1.5 a bottom
    // of 60 becomes 90 and is skipped if the clip starts at 100. Skipping drops the child's whole
    // subtree, even parts reaching outside its rectangle.
    if (cr.right() * s < f(cb.x0) || cr.x * s > f(cb.x1) || cr.bottom() * s < f(cb.y0) ||
        cr.y * s > f(cb.y1)) {
      continue;
    }
    PaintNode(p, child);
  }
  if (clip) {
    p.PopClip();
  }
  // This runs after the clip is popped, so it can draw over the children and beyond the box.
  if (kind.paint_over) {
    kind.paint_over(c, n);
  }
  if (pr.border_width > 0 && !kind.own_border) {
    p.StrokeRect(r, pr.border_color.value_or(theme_.border), pr.border_width, pr.radius);
  }
}

void Ui::PaintPopups(Painter& p) {
  const Theme& t = theme_;
  for (const PopupReq& pr : popups_) {
    SoftShadow(p, pr.rect, 10, t.shadow, 8);
    p.FillRect(pr.rect, t.popup, 10);
    p.StrokeRect(pr.rect, t.border, 1, 10);
    // Without stored state the highlight is -1, which matches no item.
    const WidgetState* st = FindState(pr.id);
    const int highlight = st ? st->highlight : -1;
    for (std::size_t k = 0; k < pr.items.size(); ++k) {
      const Rect ir{pr.rect.x + 4, pr.rect.y + 4 + kPopupItemH * static_cast<float>(k), pr.rect.w - 8,
                    kPopupItemH};
      const bool hot = hovered_ == SubId(pr.id, Part::kPopupItem, k) || static_cast<int>(k) == highlight;
      if (hot) {
        p.FillRect(ir, t.dark ? Color::White(16) : Color::Black(10), 6);
      }
      const bool sel = static_cast<int>(k) == pr.selected;
      TextLayout l = fonts_->Layout(pr.items[k], {13, sel ? kWeightMedium : kWeightRegular});
      fonts_->Draw(p, l, {ir.x + 10, ir.y + (ir.h - l.height()) / 2}, sel ? t.accent : t.text);
      if (sel) {
        // An offset of 26 leaves a margin of 10 to the right of the 16 wide icon.
        icons::Check().Draw(p, {ir.right() - 26, ir.y + (ir.h - 16) / 2, 16, 16}, t.accent);
      }
    }
  }
}

}  // namespace vantrel::gui
