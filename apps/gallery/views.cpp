#include "views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/icon.h"
#include "gui/painter.h"

namespace vantrel::gallery {

using gui::Align;
using gui::Color;
using gui::Props;
using gui::Rect;

namespace {

void SectionCard(gui::Ui& u, const std::string& title, const std::string& subtitle) {
  const auto& t = u.theme();
  u.BeginColumn(Props().FillWidth().Pad(18, 20).Gap(16).Background(t.surface).Radius(12).Border(1, t.border));
  u.BeginColumn(Props().Gap(3));
  u.Text(title, Props().FontSize(15).Bold());
  u.Text(subtitle, Props().FontSize(12).Color(t.muted_text));
  u.End();
}

bool SettingRow(gui::Ui& u, const std::string& label, const std::string& help, bool& value) {
  const auto& t = u.theme();
  u.BeginRow(Props().FillWidth().Gap(24).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().Gap(2));
  u.Text(label, Props().FontSize(13).Weight(gui::kWeightMedium));
  u.Text(help, Props().FontSize(12).Color(t.muted_text));
  u.End();
  bool changed = u.Switch(value, Props().Label(label));
  u.End();
  return changed;
}

}  // namespace

void SettingsPage(gui::Ui& u, PageState& s) {
  const auto& t = u.theme();
  u.BeginRow(Props().Fill());
  // Sidebar.
  u.BeginColumn(Props().Width(264).NoShrink().Pad(16, 14).Gap(16).Background(t.surface));
  u.BeginRow(Props().Gap(10).Align(Align::kCenter));
  u.BeginBox(Props().Size(34, 34).Radius(10).Background(t.accent).Centre());
  u.Text("V", Props().FontSize(16).Bold().Color(t.on_accent));
  u.End();
  u.BeginColumn(Props().Gap(1));
  u.Text("Vantrel", Props().FontSize(15).Bold());
  u.Text("设置", Props().FontSize(11).Color(t.muted_text));
  u.End();
  u.End();
  if (u.Segmented(s.page, {"规则", "通用设置"}, Props().FillWidth().EqualItems().Label("页面"))) {
    s.scroll.offset = 0;
  }
  u.Divider();
  if (s.page == 0) {
    u.BeginRow(Props().Align(Align::kCenter));
    u.BeginColumn(Props().Grow().Gap(1));
    u.Text("规则列表", Props().FontSize(12).Weight(gui::kWeightSemibold).Color(t.muted_text));
    u.Text("按优先级从高到低匹配", Props().FontSize(11).Color(t.muted_text));
    u.End();
    u.Button("＋ 新建", Props().FontSize(12).Pad(4, 8));
    u.End();
    if (u.SideList(s.selected,
                   {{"desktop-left-bottom", "左下角切换虚拟桌面", ""},
                    {"volume-top-wheel-up", "顶部滚轮 · 音量增大", ""},
                    {"volume-top-wheel-down", "顶部滚轮 · 音量减小", ""},
                    {"brightness-bottom-wheel-up", "底部滚轮 · 亮度增大", ""},
                    {"brightness-bottom-wheel-down", "底部滚轮 · 亮度减小", "停用"},
                    {"hotkey-mute", "hotkey-mute", "停用"}},
                   Props().Grow().Label("规则列表"))) {
      s.dirty = true;
    }
  } else {
    u.Spacer();
  }
  u.Divider();
  u.BeginRow(Props().Gap(7).Align(Align::kCenter));
  u.BeginBox(Props().Size(7, 7).Radius(4).Background(s.engine ? t.success : t.muted_text));
  u.End();
  u.Text(s.engine ? "规则引擎运行中" : "规则引擎已暂停", Props().FontSize(12).Color(t.muted_text));
  u.End();
  u.Text("版本 0.1.0", Props().FontSize(11).Color(t.muted_text));
  u.End();

  // Main area.
  u.BeginColumn(Props().Grow().MinWidth(0).Background(t.background));
  u.BeginRow(Props().Pad(18, 28).Gap(20).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().MinWidth(0).Gap(3));
  u.Text(s.page == 1 ? "通用设置" : "规则", Props().FontSize(20).Bold());
  u.Text(s.page == 1 ? "调整应用外观、通知与启动行为" : "共 6 条规则 · 4 条已启用",
         Props().FontSize(12).Color(t.muted_text));
  if (s.dirty) {
    u.BeginRow(Props().Height(16).Gap(6).Align(Align::kCenter));
    u.BeginBox(Props().Size(6, 6).Radius(3).Background(t.warning));
    u.End();
    u.Text("有未保存的修改", Props().FontSize(12).Color(t.warning));
    u.End();
  } else {
    u.BeginBox(Props().Height(16));
    u.End();
  }
  u.End();
  if (u.PrimaryButton("保存", Props().Width(88).Disabled(!s.dirty))) {
    s.dirty = false;
    ++s.saves;
  }
  u.End();
  u.Divider();
  u.BeginScroll(s.scroll, Props().Grow());
  u.BeginColumn(Props().FillWidth().Pad(20, 28).Gap(16));
  if (s.page == 0) {
    SectionCard(u, "基本信息", "名称用于列表识别，优先级决定匹配顺序。");
    u.BeginField("规则名称");
    if (u.TextInput(s.name, Props().FillWidth().Placeholder("例如：左下角切换虚拟桌面"))) {
      s.dirty = true;
    }
    u.End();
    u.BeginRow(Props().FillWidth().Gap(24).Align(Align::kCenter));
    u.BeginColumn(Props().Grow().Gap(2));
    u.Text("启用这条规则", Props().FontSize(13).Weight(gui::kWeightMedium));
    u.Text("停用后规则仍保留在配置中，但不会触发。", Props().FontSize(12).Color(t.muted_text));
    u.End();
    if (u.Switch(s.rule_enabled, Props().Label("启用这条规则"))) {
      s.dirty = true;
    }
    u.End();
    if (SettingRow(
            u, "显示通知",
            "本条规则触发时在右下角弹出系统通知；屏幕底部的调节提示条不受影响。仍受通用设置中的总开关控制。",
            s.notify)) {
      s.dirty = true;
    }
    u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kStart));
    u.BeginColumn(Props().Grow());
    u.BeginField("优先级", Props().Description("数值越大越先匹配；相同优先级按配置顺序"));
    u.TextInput(s.priority, Props().Width(160));
    u.End();
    u.End();
    u.BeginColumn(Props().Grow());
    u.BeginField("冷却时间 (ms)", Props().Description("同一条规则两次触发之间的最小间隔"));
    u.TextInput(s.empty_text, Props().Width(160).Placeholder("0"));
    u.End();
    u.End();
    u.End();
    u.BeginField("全屏行为", Props().Description("前台全屏（游戏/视频）时是否跳过本规则"));
    u.Select(s.fullscreen, {"全屏时不触发", "全屏时照常触发"}, Props().Width(320));
    u.End();
    u.End();

    SectionCard(u, "触发器", "决定这条规则在什么条件下被触发。");
    u.BeginField("触发器类型");
    u.Select(s.trigger, {"鼠标进入屏幕角落", "屏幕边缘滚轮", "全局快捷键"}, Props().Width(360));
    u.End();
    u.End();

    SectionCard(u, "动作", "按列表顺序执行；每一步都可以单独删除或更换类型。");
    u.BeginColumn(
        Props().FillWidth().Pad(14, 16).Gap(14).Background(t.background).Radius(8).Border(1, t.border));
    u.BeginRow(Props().FillWidth().Align(Align::kCenter).Gap(8));
    u.Text("动作 1", Props().FontSize(13).Weight(gui::kWeightSemibold).Grow());
    u.Button("删除", Props().FontSize(12).Pad(4, 8).Color(t.danger));
    u.End();
    u.End();
    u.BeginRow(Props().Gap(8).Align(Align::kCenter));
    u.MenuButton("＋ 添加动作", {"音量增大", "音量减小", "切换静音", "屏幕亮度增大"}, Props().Width(150));
    u.End();
    u.End();
  } else {
    SectionCard(u, "启动与运行", "控制规则引擎与登录 Windows 后的启动行为。");
    if (SettingRow(u, "启用规则引擎", "关闭后所有规则暂停，托盘程序仍常驻；保存后生效。", s.engine)) {
      s.dirty = true;
    }
    u.Divider();
    bool autostart = false;
    SettingRow(u, "开机自启", "登录 Windows 后自动启动Vantrel；此项立即生效。", autostart);
    u.End();
    SectionCard(u, "调节提示条", "调节音量、屏幕亮度时出现的胶囊条。位置与边距保存后立即生效。");
    u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kStart));
    u.BeginColumn(Props().Grow());
    u.BeginField("出现位置", Props().Description("提示条贴在屏幕的上、下、左、右哪一边"));
    u.Select(s.position, {"底部", "顶部", "左侧", "右侧"}, Props().FillWidth());
    u.End();
    u.End();
    u.BeginColumn(Props().Grow());
    u.BeginField("距屏幕边缘", Props().Description("单位像素（100% 缩放），0 表示贴边"));
    u.NumberInput(s.margin, 0, 1000, 4, Props().FillWidth());
    u.End();
    u.End();
    u.End();
    u.Text("提示条所在那一边的另一方向始终居中；换显示器后同样按此设置定位。",
           Props().FontSize(12).Color(t.muted_text));
    u.End();
    SectionCard(u, "外观与诊断", "主题保存后立即应用，日志级别写入配置文件。");
    u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kStart));
    u.BeginColumn(Props().Grow());
    u.BeginField("主题", Props().Description("保存后立即应用到设置窗口与主程序"));
    u.Select(s.theme, {"跟随系统", "浅色", "深色"}, Props().FillWidth());
    u.End();
    u.End();
    u.BeginColumn(Props().Grow());
    u.BeginField("日志级别", Props().Description("用于问题诊断，保存在配置文件中"));
    static std::string level = "info";
    u.Select(level, {"debug", "info", "warn", "error"}, Props().FillWidth());
    u.End();
    u.End();
    u.End();
    u.End();
    SectionCard(u, "配置文件", "修改点击“保存”后写入，现有规则会立即重新加载。");
    u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kCenter));
    u.Text("配置目录中包含当前配置与损坏恢复时保留的备份。", Props().FontSize(12).Color(t.muted_text).Grow());
    u.Button("打开配置目录");
    u.End();
    u.End();
  }
  u.End();
  u.End();
  u.End();
  u.End();
}

namespace {

void DrawPanel(gui::Painter& p, const Rect& r, bool hover) {
  const float s = hover ? 0.34f : 0.24f;
  const auto a = static_cast<std::uint8_t>(std::lround(255 * s));
  const auto b = static_cast<std::uint8_t>(std::lround(255 * 0.3 * s));
  p.PushClip(r, 26);
  p.FillRect(r, Color{14, 14, 18, static_cast<std::uint8_t>(hover ? 56 : 77)}, 26);
  p.FillRect(
      r, gui::Paint::Linear(180, {{0, Color::White(a)}, {0.45f, Color::White(b)}, {0.8f, Color::White(0)}}),
      26);
  p.FillRect(r, gui::Paint::Linear(0, {{0, Color::Black(56)}, {0.6f, Color::Black(0)}}), 26);
  p.StrokeRect({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, Color::White(hover ? 56 : 26), 1, 25);
  p.PopClip();
  p.StrokeRect(r, Color::White(hover ? 97 : 46), 1, 26);
}

void DrawHover(gui::Painter& p, const Rect& r, gui::Point at) {
  gui::Point c{r.x + std::clamp(at.x, 0.f, 1.f) * r.w, r.y + std::clamp(at.y, 0.f, 1.f) * r.h};
  p.PushClip(r, 26);
  p.FillRect(
      r, gui::Paint::Radial(c, 62, {{0, Color::White(51)}, {0.45f, Color::White(18)}, {1, Color::White(0)}}),
      26);
  p.FillRect(r, gui::Paint::Radial(c, 18, {{0, Color::White(66)}, {1, Color::White(0)}}), 26);
  p.PopClip();
}

}  // namespace

void Capsule(gui::Ui& u, const CapsuleState& s) {
  const bool muted = s.kind == 1 && s.muted;
  const Color accent = muted         ? Color::White(97)
                       : s.kind == 2 ? Color{255, 174, 64, 255}
                                     : Color{64, 132, 255, 255};
  const Color value_color = muted ? Color::White(153) : Color::White(242);
  char value[16];
  if (s.percent < 0) {
    std::snprintf(value, sizeof value, "—");
  } else {
    std::snprintf(value, sizeof value, "%d%%", std::min(100, s.percent));
  }
  const gui::Icon& icon = muted         ? gui::icons::SpeakerMuted()
                          : s.kind == 2 ? gui::icons::Sun()
                                        : gui::icons::Speaker();
  const int q = std::clamp(s.percent, 0, 100);
  std::string label = muted         ? "音量已静音"
                      : s.kind == 2 ? std::string("屏幕亮度 ") + value
                                    : std::string("音量 ") + value;

  u.BeginBox(Props().Fill());
  // Background layers.
  u.Image(s.backdrop, Props().Absolute().Radius(26));
  u.BeginBox(Props().Absolute().Radius(26).Blur(8));
  u.End();
  const bool hover = s.hover;
  u.Canvas(Props().Absolute(), [hover](gui::Painter& p, const Rect& r) { DrawPanel(p, r, hover); });
  const gui::Point at = s.hover_at;
  u.Canvas(Props().Absolute(), [hover, at](gui::Painter& p, const Rect& r) {
    if (hover) {
      DrawHover(p, r, at);
    }
  });
  gui::TextShadow shadow{{0, 1}, 4, Color::Black(128)};
  if (!s.vertical) {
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
    u.Text(value, Props()
                      .FontSize(14)
                      .Weight(gui::kWeightSemibold)
                      .Color(value_color)
                      .Width(42)
                      .TextAlign(1)
                      .Tabular()
                      .Shadow(shadow)
                      .SingleLine());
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
    u.Text(value, Props()
                      .FontSize(14)
                      .Weight(gui::kWeightSemibold)
                      .Color(value_color)
                      .Size(52, 18)
                      .TextAlign(0.5f)
                      .Tabular()
                      .Shadow(shadow)
                      .SingleLine());
    u.End();
  }
  u.End();
}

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
