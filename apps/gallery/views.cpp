#include "views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "action/builtins.h"
#include "action/registry.h"
#include "config/config.h"
#include "gui/icon.h"
#include "gui/painter.h"
#include "settings/view.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::gallery {

using gui::Align;
using gui::Color;
using gui::Props;
using gui::Rect;

namespace {

// The settings window checks every rule against the kinds the program knows, so the gallery has the
// program's own lists. Only their names and parameters are read: no action made from them ever runs, so
// the queue behind the brightness kinds never works and no pointer trigger reads the displays.
struct ProgramKinds {
  action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  platform::DisplayChanges displays;
  trigger::Registry triggers{trigger::BuiltinKinds({base::Logger::Default(), &displays})};
  action::Registry actions{action::BuiltinKinds({base::Logger::Default(), {}, &queue, nullptr})};
};

rule::Kinds Kinds() {
  static const ProgramKinds k;
  return {&k.triggers, &k.actions};
}

settings::Options Rules(config::Config config) {
  settings::Options o;
  o.kinds = Kinds();
  o.load = [config = std::move(config)] { return settings::LoadOutcome{config, std::nullopt}; };
  o.config_path = "config.json";
  return o;
}

}  // namespace

SettingsPage::SettingsPage(int page) : SettingsPage(page, config::Default()) {}

SettingsPage::SettingsPage(int page, config::Config config) : state(Rules(std::move(config))) {
  state.Reload();
  state.page = page;
}

config::Config KeyRules() {
  config::Config c = config::Default();
  config::Rule r;
  r.id = "corner-next-desktop";
  r.name = "右上角：下一个桌面并切歌";
  r.enabled = true;
  r.notify = true;
  r.priority = 100;
  r.trigger.type = "mouse_corner";
  r.trigger.params = {{"corner", "top_right"}, {"screen", "all"}, {"threshold_px", 32}};
  r.actions = {
      std::vector<config::ActionConfig>{{"send_keys", {config::Params{{"keys", "ctrl+win+right"}}, true}},
                                        {"media_key", {config::Params{{"key", "next"}}, true}}},
      true};
  c.rules.insert(c.rules.begin(), r);
  return c;
}

void SettingsPage::Draw(gui::Ui& u) { settings::View(u, state, scroll); }

void PainterSheet(gui::Ui& u) {
  const auto& t = u.theme();
  u.BeginColumn(Props().Fill().Pad(24).Gap(18).Background(t.background));
  u.Text("文字 Text · 中文与 Latin 混排", Props().FontSize(20).Bold());
  u.BeginRow(Props().Gap(24).Align(Align::kStart));
  u.BeginColumn(Props().Gap(6).Width(420));
  u.Text("常规 Regular 13 — 屏幕亮度 80%，软件调光", Props().FontSize(13));
  u.Text("中等 Medium 500 — 显示系统通知（总开关）", Props().FontSize(13).Weight(gui::kWeightMedium));
  u.Text("半粗 Semibold 600 — 规则列表 Rules 0123456789", Props().FontSize(13).Weight(gui::kWeightSemibold));
  u.Text("粗体 Bold — 基本信息 Basic info", Props().FontSize(15).Bold());
  u.Text("小字 11 muted — 按优先级从高到低匹配", Props().FontSize(11).Color(t.muted_text));
  u.Text(
      "自动换行：关闭后所有规则都不弹右下角通知；屏幕底部的调节提示条仍会显示。保存后生效。The quick brown "
      "fox "
      "jumps over the lazy dog.",
      Props().FontSize(12).Color(t.muted_text));
  u.BeginRow(Props().Gap(8).Align(Align::kCenter));
  for (const char* v : {"7%", "37%", "100%"}) {
    u.Text(v, Props()
                  .FontSize(14)
                  .Weight(gui::kWeightSemibold)
                  .Width(48)
                  .TextAlign(1)
                  .Tabular()
                  .Background(t.surface)
                  .Radius(6));
  }
  u.End();
  u.End();
  u.BeginColumn(Props().Gap(10));
  u.Text("图标 Icons (24 × 24 path data)", Props().FontSize(13).Weight(gui::kWeightSemibold));
  u.BeginRow(Props().Gap(14).Align(Align::kCenter));
  for (const gui::Icon* icon : {&gui::icons::Speaker(), &gui::icons::SpeakerMuted(), &gui::icons::Sun()}) {
    for (float size : {18.f, 24.f, 48.f}) {
      u.IconView(*icon, Props().Size(size, size).Color(t.text));
    }
  }
  u.End();
  u.BeginRow(Props().Gap(14).Align(Align::kCenter).Pad(8).Background(Color{30, 40, 60, 255}).Radius(10));
  for (const gui::Icon* icon : {&gui::icons::Speaker(), &gui::icons::SpeakerMuted(), &gui::icons::Sun(),
                                &gui::icons::ChevronDown(), &gui::icons::Check(), &gui::icons::Plus()}) {
    u.IconView(*icon, Props().Size(24, 24).Color(Color::White(242)));
  }
  u.End();
  u.End();
  u.End();
  u.Text("渐变与模糊 Gradients and blur", Props().FontSize(13).Weight(gui::kWeightSemibold));
  u.BeginRow(Props().Gap(16).Height(120));
  u.Canvas(Props().Width(150), [](gui::Painter& p, const Rect& r) {
    p.FillRect(r, gui::Paint::Linear(180, {{0, Color::Hex(0x4C8DFF)}, {1, Color::Hex(0x9B5CFF)}}), 14);
  });
  u.Canvas(Props().Width(150), [](gui::Painter& p, const Rect& r) {
    p.FillRect(r,
               gui::Paint::Linear(
                   135, {{0, Color::Hex(0xFFAE40)}, {0.5f, Color::Hex(0xFF5C8A)}, {1, Color::Hex(0x6A5CFF)}}),
               14);
  });
  u.Canvas(Props().Width(150), [](gui::Painter& p, const Rect& r) {
    p.FillRect(r, Color::Hex(0x1E2230), 14);
    p.FillRect(
        r,
        gui::Paint::Radial(
            {r.x + r.w * 0.35f, r.y + r.h * 0.4f}, 70,
            {{0, Color{64, 132, 255, 230}}, {0.6f, Color{64, 132, 255, 60}}, {1, Color{64, 132, 255, 0}}}),
        14);
  });
  u.Canvas(Props().Width(300), [](gui::Painter& p, const Rect& r) {
    // Stripes, half of them under the blur material.
    p.PushClip(r, 14);
    for (int i = 0; i < 20; ++i) {
      Color c = (i % 2) ? Color::Hex(0xFFFFFF) : Color::Hex(0x2F6FEB);
      p.FillRect({r.x + static_cast<float>(i) * 15.f, r.y, 15, r.h}, c);
    }
    p.FillRect({r.x + 20, r.y + 30, 60, 60}, Color::Hex(0xFFAE40), 30);
    p.PopClip();
    Rect glass{r.x + 150, r.y + 12, 140, r.h - 24};
    p.BackdropBlur(glass, 8, 18);
    p.FillRect(glass, Color{255, 255, 255, 60}, 18);
    p.StrokeRect(glass, Color::White(120), 1, 18);
  });
  u.End();
  u.End();
}

gui::Bitmap MakeBackdrop(int w, int h) {
  gui::Bitmap b(w, h);
  gui::Painter p(b);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  p.FillRect({0, 0, fw, fh},
             gui::Paint::Linear(
                 100, {{0, Color::Hex(0x0F3D6E)}, {0.5f, Color::Hex(0x6B2F8F)}, {1, Color::Hex(0xD9653B)}}));
  for (int i = 0; i < 6; ++i) {
    p.FillRect(
        {fw * (0.1f + 0.15f * static_cast<float>(i)), fh * (i % 2 ? 0.1f : 0.45f), fw * 0.12f, fh * 0.5f},
        Color{255, 255, 255, static_cast<std::uint8_t>(40 + 30 * (i % 3))}, 6);
  }
  return b;
}

}  // namespace vantrel::gallery
