// Painting half of the widget layer: how each element kind looks in the current theme.
#include <cmath>

#include "gui/ui.h"
#include "gui/ui_internal.h"

namespace vantrel::gui {

namespace {

Color Dim(Color c, bool disabled) { return disabled ? c.Faded(0.45f) : c; }

// A soft drop shadow made of stacked translucent rounded rectangles.
void SoftShadow(Painter& p, const Rect& r, float radius, Color c, float spread) {
  const int steps = 4;
  for (int i = steps; i >= 1; --i) {
    float d = spread * static_cast<float>(i) / steps;
    p.FillRect({r.x - d, r.y - d + spread * 0.5f, r.w + 2 * d, r.h + 2 * d}, c.Faded(1.f / (steps + 1)),
               radius + d);
  }
}

void FocusRing(Painter& p, const Rect& r, float radius, const Theme& t) {
  p.StrokeRect(r.Inset(-3), t.accent.WithAlpha(110), 2, radius + 3);
}

}  // namespace

void Ui::Paint(Painter& p) {
  caret_rect_.reset();
  PaintNode(p, 0);
  PaintPopups(p);
}

void Ui::PaintNode(Painter& p, int i) {
  Node& n = nodes_[i];
  const Props& pr = n.p;
  const Rect r = n.rect;
  const Theme& t = theme_;
  const bool hovered = hovered_ == n.id && n.id != 0;
  const bool pressed = active_ == n.id && pointer_down_ && hovered;
  const bool focused = focus_ == n.id && n.id != 0;
  const bool dis = pr.disabled;
  Fonts& fonts = *fonts_;

  if (pr.backdrop_blur > 0) p.BackdropBlur(r, pr.backdrop_blur, pr.radius);
  if (pr.background && n.kind != ElementKind::kButton && n.kind != ElementKind::kPrimaryButton) {
    p.FillRect(r, *pr.background, pr.radius);
  }
  if (pr.fill) p.FillRect(r, *pr.fill, pr.radius);

  auto text_at = [&](const std::string& s, TextStyle st, Rect box, Color c, float align) {
    TextLayout l = fonts.Layout(s, st);
    float y = box.y + (box.h - l.height()) / 2;
    fonts.Draw(p, l, {box.x, y}, c, box.w, align);
  };

  switch (n.kind) {
    case ElementKind::kText: {
      TextStyle st{pr.font_size > 0 ? pr.font_size : 13, pr.font_weight > 0 ? pr.font_weight : kWeightRegular,
                   pr.tabular};
      TextLayout l =
          fonts.Layout(n.text, st, pr.single_line ? std::numeric_limits<float>::infinity() : r.w + 0.5f);
      float y = r.y + std::max(0.f, (r.h - l.height()) / 2);
      Color c = Dim(pr.text_color.value_or(t.text), dis);
      fonts.Draw(p, l, {r.x, y}, c, r.w, pr.text_align, pr.shadow ? &*pr.shadow : nullptr);
      break;
    }
    case ElementKind::kDivider: {
      Color c = pr.background.value_or(t.border);
      if (r.w >= r.h) {
        p.FillRect({r.x, r.y + (r.h - 1) / 2, r.w, 1}, c);
      } else {
        p.FillRect({r.x + (r.w - 1) / 2, r.y, 1, r.h}, c);
      }
      break;
    }
    case ElementKind::kButton:
    case ElementKind::kMenuButton: {
      Color bg = pr.background.value_or(t.control);
      if (!dis && pressed) {
        bg = t.control_pressed;
      } else if (!dis && hovered) {
        bg = t.control_hover;
      }
      float rad = pr.radius > 0 ? pr.radius : 8;
      p.FillRect(r, Dim(bg, dis), rad);
      p.StrokeRect(r, Dim(pr.border_color.value_or(t.control_border), dis),
                   pr.border_width > 0 ? pr.border_width : 1, rad);
      Color fg = Dim(pr.text_color.value_or(t.text), dis);
      if (n.kind == ElementKind::kMenuButton) {
        Rect tb{r.x, r.y, r.w - 18, r.h};
        text_at(n.text, {ButtonFont(pr), kWeightMedium}, tb, fg, 0.5f);
        icons::ChevronDown().Draw(p, {r.right() - 26, r.y + (r.h - 14) / 2, 14, 14}, t.muted_text);
      } else {
        text_at(n.text, {ButtonFont(pr), kWeightMedium}, r, fg, 0.5f);
      }
      if (focused && focus_visible_) FocusRing(p, r, rad, t);
      break;
    }
    case ElementKind::kPrimaryButton: {
      Color bg = pr.background.value_or(t.accent);
      if (!dis && pressed) {
        bg = t.accent_pressed;
      } else if (!dis && hovered) {
        bg = t.accent_hover;
      }
      float rad = pr.radius > 0 ? pr.radius : 8;
      if (dis) bg = Mix(t.surface, bg, 0.45f);
      p.FillRect(r, bg, rad);
      Color fg = pr.text_color.value_or(t.on_accent);
      text_at(n.text, {ButtonFont(pr), kWeightSemibold}, r, dis ? fg.Faded(0.85f) : fg, 0.5f);
      if (focused && focus_visible_) FocusRing(p, r, rad, t);
      break;
    }
    case ElementKind::kSwitch: {
      Rect tr{r.x, r.y + (r.h - kSwitchH) / 2, kSwitchW, kSwitchH};
      Color track = n.on ? (hovered ? t.accent_hover : t.accent)
                         : (hovered ? Mix(t.track_off, t.text, 0.08f) : t.track_off);
      p.FillRect(tr, Dim(track, dis), kSwitchH / 2);
      const float knob = kSwitchH - 4;
      Rect kr{n.on ? tr.right() - knob - 2 : tr.x + 2, tr.y + 2, knob, knob};
      p.FillRect({kr.x, kr.y + 0.5f, kr.w, kr.h}, Color::Black(35), knob / 2);
      p.FillRect(kr, Dim(Color::White(), dis), knob / 2);
      if (focused && focus_visible_) FocusRing(p, tr, kSwitchH / 2, t);
      break;
    }
    case ElementKind::kTextInput:
    case ElementKind::kNumberInput:
    case ElementKind::kSelect: {
      const float rad = pr.radius > 0 ? pr.radius : 8;
      const bool open = n.kind == ElementKind::kSelect && open_popup_ == n.id;
      Color bg = t.control;
      if (n.kind == ElementKind::kSelect && hovered && !dis) bg = t.control_hover;
      p.FillRect(r, Dim(bg, dis), rad);
      const bool active = (focused && n.kind != ElementKind::kSelect) || open;
      if (active) {
        p.StrokeRect(r.Inset(-3), t.accent.WithAlpha(46), 3, rad + 3);
        p.StrokeRect(r, t.accent, 1.5f, rad);
      } else {
        p.StrokeRect(r, Dim(hovered && !dis ? Mix(t.control_border, t.text, 0.18f) : t.control_border, dis),
                     1, rad);
        if (focused && focus_visible_) FocusRing(p, r, rad, t);
      }
      const float pad = 10;
      float right_reserve = 0;
      if (n.kind == ElementKind::kSelect) right_reserve = 28;
      if (n.kind == ElementKind::kNumberInput) right_reserve = 2 * kStepperW + 2;
      Rect tb{r.x + pad, r.y, std::max(0.f, r.w - 2 * pad - right_reserve), r.h};
      TextStyle st{pr.font_size > 0 ? pr.font_size : 13, kWeightRegular};
      if (n.kind == ElementKind::kSelect) {
        text_at(n.text, st, tb, Dim(t.text, dis), 0);
        icons::ChevronDown().Draw(p, {r.right() - 26, r.y + (r.h - 16) / 2, 16, 16}, Dim(t.muted_text, dis));
        break;
      }
      if (n.kind == ElementKind::kNumberInput) {
        for (int k = 0; k < 2; ++k) {
          Rect b{r.right() - (2 - k) * kStepperW - 2, r.y + 4, kStepperW, r.h - 8};
          const std::uint64_t sid = (Mix64(n.id, k == 0 ? 0xD0 : 0x0D) & ~0xFFull) | 0x02;
          if (!dis && hovered_ == sid) p.FillRect(b.Inset(1, 0), t.control_hover, 6);
          Color ic = Dim(t.muted_text, dis);
          float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
          p.FillRect({cx - 5, cy - 0.75f, 10, 1.5f}, ic, 0.75f);
          if (k == 1) p.FillRect({cx - 0.75f, cy - 5, 1.5f, 10}, ic, 0.75f);
        }
        p.FillRect({r.right() - 2 * kStepperW - 3, r.y + 8, 1, r.h - 16}, t.border);
      }
      p.PushClip(tb);
      WidgetState* st_ptr = nullptr;
      if (auto it = states_.find(n.id); it != states_.end()) st_ptr = it->second.get();
      const float sx = (focused && st_ptr) ? st_ptr->scroll_x : 0;
      TextLayout l = fonts.Layout(n.text, st);
      const float ty = r.y + (r.h - l.height()) / 2;
      if (n.text.empty() && !pr.placeholder.empty()) {
        text_at(pr.placeholder, st, tb, t.muted_text.Faded(0.8f), 0);
      } else {
        if (focused && st_ptr && st_ptr->caret != st_ptr->anchor) {
          float a = l.CaretX(std::min(st_ptr->caret, st_ptr->anchor)),
                b = l.CaretX(std::max(st_ptr->caret, st_ptr->anchor));
          p.FillRect({tb.x + a - sx, ty + 1, b - a, l.height() - 2}, t.accent.WithAlpha(t.dark ? 90 : 60), 2);
        }
        fonts.Draw(p, l, {tb.x - sx, ty}, Dim(t.text, dis));
      }
      if (focused && st_ptr) {
        float cx = l.CaretX(st_ptr->caret);
        caret_rect_ = Rect{tb.x + cx - sx - 0.5f, ty + 2, 1.5f, l.height() - 4};
        p.FillRect(*caret_rect_, t.accent);
      }
      p.PopClip();
      break;
    }
    case ElementKind::kSegmented: {
      const std::size_t count = n.items.size();
      p.FillRect(r, t.dark ? Color::Hex(0x17181C) : Color::Hex(0xECEEF2), 9);
      if (count == 0) break;
      const float w = (r.w - 6) / static_cast<float>(count);
      const std::uint64_t base = Mix64(n.id, 0x5E6) & ~0xFFull;
      for (std::size_t k = 0; k < count; ++k) {
        Rect s{r.x + 3 + w * static_cast<float>(k), r.y + 3, w, r.h - 6};
        const bool sel = static_cast<int>(k) == n.index;
        if (sel) {
          p.FillRect({s.x, s.y + 1, s.w, s.h}, Color::Black(t.dark ? 60 : 18), 7);
          p.FillRect(s, t.dark ? Color::Hex(0x34373F) : Color::White(), 7);
        } else if (hovered_ == (base | (2 + k)) && !dis) {
          p.FillRect(s, t.dark ? Color::White(12) : Color::Black(10), 7);
        }
        text_at(n.items[k], {13, sel ? kWeightSemibold : kWeightMedium}, s,
                Dim(sel ? t.text : t.muted_text, dis), 0.5f);
      }
      if (focused && focus_visible_) FocusRing(p, r, 9, t);
      break;
    }
    case ElementKind::kSideList: {
      const float off = n.scroll ? n.scroll->offset : 0;
      const std::uint64_t base = Mix64(n.id, 0x11) & ~0xFFull;
      p.PushClip(r);
      for (std::size_t k = 0; k < n.list.size(); ++k) {
        const ListItem& it = n.list[k];
        Rect s{r.x + pr.padding.left, r.y + pr.padding.top + kListItemH * static_cast<float>(k) - off,
               r.w - pr.padding.horizontal(), kListItemH - 2};
        if (s.bottom() < r.y || s.y > r.bottom()) continue;
        const bool sel = it.key == n.text;
        if (sel) {
          p.FillRect(s, t.selection, 8);
          p.FillRect({s.x + 1, s.y + 9, 3, s.h - 18}, t.accent, 1.5f);
        } else if (hovered_ == (base | (2 + k))) {
          p.FillRect(s, t.dark ? Color::White(10) : Color::Black(8), 8);
        }
        float badge_w = 0;
        if (!it.badge.empty()) {
          TextLayout bl = fonts.Layout(it.badge, {11, kWeightMedium});
          badge_w = bl.width + 14;
          Rect b{s.right() - 10 - badge_w, s.y + (s.h - 20) / 2, badge_w, 20};
          p.FillRect(b, t.dark ? Color::White(20) : Color::Black(14), 10);
          fonts.Draw(p, bl, {b.x, b.y + (20 - bl.height()) / 2}, t.muted_text, b.w, 0.5f);
        }
        Rect tb{s.x + 14, s.y, s.w - 24 - (badge_w > 0 ? badge_w + 6 : 0), s.h};
        p.PushClip(tb);
        text_at(it.text, {13, sel ? kWeightMedium : kWeightRegular}, tb,
                sel ? t.text : Mix(t.text, t.muted_text, 0.25f), 0);
        p.PopClip();
      }
      p.PopClip();
      if (focused && focus_visible_) FocusRing(p, r, 8, t);
      break;
    }
    case ElementKind::kImage:
      if (n.bitmap) p.DrawBitmap(*n.bitmap, r, pr.radius);
      break;
    case ElementKind::kIcon:
      if (n.icon) n.icon->Draw(p, r, pr.text_color.value_or(t.text));
      break;
    case ElementKind::kCanvas:
      if (n.draw) n.draw(p, r);
      break;
    default:
      break;
  }

  const bool clip = n.kind == ElementKind::kScroll || pr.clip;
  if (clip) p.PushClip(r, pr.radius);
  for (int c : n.children) {
    // Skip what lies entirely outside the clip (scrolled away).
    const Rect cr = nodes_[c].rect;
    IRect cb = p.clip_bounds();
    const float s = p.scale();
    if (cr.right() * s < cb.x0 || cr.x * s > cb.x1 || cr.bottom() * s < cb.y0 || cr.y * s > cb.y1) continue;
    PaintNode(p, c);
  }
  if (clip) p.PopClip();
  if (n.kind == ElementKind::kScroll && n.scroll && n.scroll->content_height > r.h + 0.5f) {
    const float track = r.h - 8;
    const float thumb = std::max(24.f, track * r.h / n.scroll->content_height);
    const float max_off = n.scroll->content_height - r.h;
    const float y = r.y + 4 + (track - thumb) * (max_off > 0 ? n.scroll->offset / max_off : 0);
    p.FillRect({r.right() - 8, y, 5, thumb}, t.dark ? Color::White(60) : Color::Black(55), 2.5f);
  }
  if (pr.border_width > 0 && n.kind != ElementKind::kButton && n.kind != ElementKind::kMenuButton) {
    p.StrokeRect(r, pr.border_color.value_or(t.border), pr.border_width, pr.radius);
  }
}

void Ui::PaintPopups(Painter& p) {
  const Theme& t = theme_;
  for (const PopupReq& pr : popups_) {
    SoftShadow(p, pr.rect, 10, t.shadow, 8);
    p.FillRect(pr.rect, t.popup, 10);
    p.StrokeRect(pr.rect, t.border, 1, 10);
    const std::uint64_t base = Mix64(pr.id, 0xB0B) & ~0xFFull;
    const int highlight = states_.count(pr.id) ? states_.at(pr.id)->highlight : -1;
    for (std::size_t k = 0; k < pr.items.size(); ++k) {
      Rect ir{pr.rect.x + 4, pr.rect.y + 4 + kPopupItemH * static_cast<float>(k), pr.rect.w - 8, kPopupItemH};
      const bool hot = hovered_ == (base | (2 + k)) || static_cast<int>(k) == highlight;
      if (hot) p.FillRect(ir, t.dark ? Color::White(16) : Color::Black(10), 6);
      const bool sel = static_cast<int>(k) == pr.selected;
      TextLayout l = fonts_->Layout(pr.items[k], {13, sel ? kWeightMedium : kWeightRegular});
      fonts_->Draw(p, l, {ir.x + 10, ir.y + (ir.h - l.height()) / 2}, sel ? t.accent : t.text);
      if (sel) icons::Check().Draw(p, {ir.right() - 26, ir.y + (ir.h - 16) / 2, 16, 16}, t.accent);
    }
  }
}

}  // namespace vantrel::gui
