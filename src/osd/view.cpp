#include "osd/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/painter.h"
#include "gui/window.h"
#include "osd/placement.h"

namespace vantrel::osd {

using gui::Align;
using gui::Color;
using gui::Props;
using gui::Rect;

namespace {

constexpr float kRadius = 26;

bool MutedShown(const Content& c) { return c.kind == Kind::kMute && c.muted; }

// The panel and the glow keep to the rounded rectangle by their own shapes: every fill has the
// capsule's corner radius and the inner outline runs concentric inside it, so no clip is pushed (the
// window clips to the same shape as well). A clip would cost a second coverage pass per row and layer.
void DrawPanel(gui::Painter& p, const Rect& r, bool hover) {
  const float s = hover ? 0.34f : 0.24f;
  const auto a = static_cast<std::uint8_t>(std::lround(255 * s));
  const auto b = static_cast<std::uint8_t>(std::lround(255 * 0.3 * s));
  p.FillRect(r, Color{14, 14, 18, static_cast<std::uint8_t>(hover ? 56 : 77)}, kRadius);
  p.FillRect(
      r, gui::Paint::Linear(180, {{0, Color::White(a)}, {0.45f, Color::White(b)}, {0.8f, Color::White(0)}}),
      kRadius);
  p.FillRect(r, gui::Paint::Linear(0, {{0, Color::Black(56)}, {0.6f, Color::Black(0)}}), kRadius);
  p.StrokeRect({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, Color::White(hover ? 56 : 26), 1, kRadius - 1);
  p.StrokeRect(r, Color::White(hover ? 97 : 46), 1, kRadius);
}

void DrawHover(gui::Painter& p, const Rect& r, gui::Point at) {
  const gui::Point c{r.x + std::clamp(at.x, 0.f, 1.f) * r.w, r.y + std::clamp(at.y, 0.f, 1.f) * r.h};
  p.FillRect(
      r, gui::Paint::Radial(c, 62, {{0, Color::White(51)}, {0.45f, Color::White(18)}, {1, Color::White(0)}}),
      kRadius);
  p.FillRect(r, gui::Paint::Radial(c, 18, {{0, Color::White(66)}, {1, Color::White(0)}}), kRadius);
}

// The four layers under the content: the captured backdrop, its blur, the tinted panel, the glow.
void BackdropLayers(gui::Ui& u, const CapsuleModel& m) {
  if (m.background != nullptr && !m.hover) {
    // At rest the layers are the same from frame to frame until a new photograph: one bitmap.
    // Painted after the view returns: the canvas keeps copies, not the model.
    u.Canvas(Props().Absolute(), [cache = m.background, backdrop = m.backdrop, version = m.backdrop_version](
                                     gui::Painter& p, const Rect& r) {
      p.DrawBitmap(cache->Get(backdrop, version, {r.w, r.h}, p.scale()), r, kRadius);
    });
    return;
  }
  u.Image(m.backdrop, Props().Absolute().Radius(kRadius));
  u.BeginBox(Props().Absolute().Radius(kRadius).Blur(8));
  u.End();
  const bool hover = m.hover;
  const gui::Point at = m.hover_at;
  u.Canvas(Props().Absolute(), [hover, at](gui::Painter& p, const Rect& r) {
    DrawPanel(p, r, hover);
    if (hover) {
      DrawHover(p, r, at);
    }
  });
}

Props ValueText(const Content& c) {
  return Props()
      .FontSize(14)
      .Weight(gui::kWeightSemibold)
      .Color(ValueColor(c))
      .Tabular()
      .Shadow(gui::TextShadow{{0, 1}, 4, Color::Black(128)})
      .SingleLine();
}

}  // namespace

const gui::Bitmap& BackgroundCache::Get(const gui::Bitmap* backdrop, std::uint64_t backdrop_version,
                                        gui::Size size, float scale) {
  const int w = static_cast<int>(std::lround(size.w * scale)),
            h = static_cast<int>(std::lround(size.h * scale));
  const bool same_box = scale == scale_ && size.w == size_.w && size.h == size_.h && panel_.width() == w &&
                        panel_.height() == h;
  if (same_box && builds_ > 0 && backdrop == backdrop_ && backdrop_version == version_) {
    return bitmap_;
  }
  const Rect box{0, 0, size.w, size.h};
  if (!same_box) {
    // The resting panel depends on the size alone: drawn once per size and scale.
    panel_ = gui::Bitmap(w, h);
    gui::Painter pp(panel_, scale);
    DrawPanel(pp, box, false);
  }
  backdrop_ = backdrop, version_ = backdrop_version, size_ = size, scale_ = scale;
  ++builds_;
  // The photograph, blurred as a plain rectangle (the rounded shape comes with the panel and with the
  // frame's own clip), with the panel over it.
  if (backdrop != nullptr && backdrop->width() == w && backdrop->height() == h) {
    bitmap_ = *backdrop;
  } else {
    bitmap_ = gui::Bitmap(w, h);
    if (backdrop != nullptr) {
      gui::Painter(bitmap_, scale).DrawBitmap(*backdrop, box);
    }
  }
  gui::Painter p(bitmap_, scale);
  p.BackdropBlur(box, 8);
  p.DrawBitmap(panel_, box);
  return bitmap_;
}

std::string DisplayValue(int percent) {
  if (percent < 0) {
    return "—";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", std::min(100, percent));
  return buf;
}

std::string AccessibleLabel(const Content& c) {
  if (MutedShown(c)) {
    return "音量已静音";
  }
  const std::string v = DisplayValue(c.percent);
  if (c.kind == Kind::kBrightness) {
    return "屏幕亮度 " + v + (c.software ? "，软件调光" : "");
  }
  return "音量 " + v;
}

Color AccentFor(const Content& c) {
  if (MutedShown(c)) {
    return Color::White(97);
  }
  if (c.kind == Kind::kBrightness) {
    return Color{255, 174, 64, 255};
  }
  return Color{64, 132, 255, 255};
}

Color ValueColor(const Content& c) { return MutedShown(c) ? Color::White(153) : Color::White(242); }

const gui::Icon& IconFor(const Content& c) {
  if (MutedShown(c)) {
    return gui::icons::SpeakerMuted();
  }
  if (c.kind == Kind::kBrightness) {
    return gui::icons::Sun();
  }
  return gui::icons::Speaker();
}

void DrawCapsule(gui::Ui& u, const CapsuleModel& m) {
  const Content& c = m.content;
  const int q = std::clamp(c.percent, 0, 100);
  const Color accent = AccentFor(c);
  const std::string value = DisplayValue(c.percent);
  const std::string label = AccessibleLabel(c);
  const gui::Icon& icon = IconFor(c);

  u.BeginBox(Props().Fill());
  BackdropLayers(u, m);
  if (!m.vertical) {
    u.BeginRow(Props().Fill().Pad(10, 14).Gap(10).Align(Align::kCenter).Label(label));
    u.IconView(icon, Props().Size(18, 18).Color(Color::White(242)));
    u.BeginRow(Props().Grow().Height(4).Radius(2).Background(Color::White(46)).Label("bar"));
    if (q > 0) {
      u.BeginBox(Props().Grow(static_cast<float>(q)).Height(4).Radius(2).Background(accent));
      u.End();
    }
    if (100 - q > 0) {
      u.BeginBox(Props().Grow(static_cast<float>(100 - q)).Height(4));
      u.End();
    }
    u.End();
    u.Text(value, ValueText(c).Width(42).TextAlign(1));
    u.End();
  } else {
    u.BeginColumn(Props().Fill().Pad(26, 10).Gap(10).Align(Align::kCenter).Label(label));
    u.IconView(icon, Props().Size(18, 18).Color(Color::White(242)));
    u.BeginColumn(Props().Width(4).Height(152).Radius(2).Background(Color::White(46)).Label("bar"));
    if (100 - q > 0) {
      u.BeginBox(Props().Grow(static_cast<float>(100 - q)).Width(4));
      u.End();
    }
    if (q > 0) {
      u.BeginBox(Props().Grow(static_cast<float>(q)).Width(4).Radius(2).Background(accent));
      u.End();
    }
    u.End();
    u.Text(value, ValueText(c).Size(52, 18).TextAlign(0.5f));
    u.End();
  }
  u.End();
}

gui::Bitmap RenderCapsule(const CapsuleModel& m, float scale, const gui::Theme& theme) {
  const gui::Size size = CapsuleSize(m.vertical ? Edge::kLeft : Edge::kBottom);
  gui::Bitmap out;
  gui::FrameRenderer r;
  r.Render(
      out, static_cast<int>(std::lround(size.w * scale)), static_cast<int>(std::lround(size.h * scale)),
      scale, theme, [&m](gui::Ui& u) { DrawCapsule(u, m); }, true, kRadius, true);
  return out;
}

}  // namespace vantrel::osd
