// GUI toolkit frame costs: a full 1024 × 720 frame of a settings-style page (build, layout, paint) and
// one 260 × 52 capsule frame with its backdrop image, blur, gradients and outline, at 100 % and 150 %.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/icon.h"
#include "gui/window.h"

namespace {

using namespace vantrel::gui;  // NOLINT(google-build-using-namespace)

struct PageModel {
  std::string name = "左下角切换虚拟桌面";
  std::string priority = "100";
  std::string fullscreen = "全屏时不触发";
  std::string trigger = "鼠标进入屏幕角落";
  std::string selected = "r1";
  bool enabled = true, notify = false;
  int page = 0;
  double margin = 64;
  ScrollState scroll;
};

void Card(Ui& u, const char* title, const char* subtitle) {
  const Theme& t = u.theme();
  u.BeginColumn(Props().FillWidth().Pad(18, 20).Gap(16).Background(t.surface).Radius(12).Border(1, t.border));
  u.BeginColumn(Props().Gap(3));
  u.Text(title, Props().FontSize(15).Bold());
  u.Text(subtitle, Props().FontSize(12).Color(t.muted_text));
  u.End();
}

void Page(Ui& u, PageModel& m) {
  const Theme& t = u.theme();
  u.BeginRow(Props().Fill());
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
  u.Segmented(m.page, {"规则", "通用设置"}, Props().FillWidth().EqualItems());
  u.Divider();
  std::vector<ListItem> items;
  for (int i = 0; i < 8; ++i)
    items.push_back(
        {"r" + std::to_string(i), "规则 " + std::to_string(i) + " · 音量增大", i % 3 ? "" : "停用"});
  u.SideList(m.selected, items, Props().Grow());
  u.Divider();
  u.Text("规则引擎运行中", Props().FontSize(12).Color(t.muted_text));
  u.End();
  u.BeginColumn(Props().Grow().MinWidth(0).Background(t.background));
  u.BeginRow(Props().Pad(18, 28).Gap(20).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().MinWidth(0).Gap(3));
  u.Text("规则", Props().FontSize(20).Bold());
  u.Text("共 8 条规则 · 6 条已启用", Props().FontSize(12).Color(t.muted_text));
  u.End();
  u.PrimaryButton("保存", Props().Width(88));
  u.End();
  u.Divider();
  u.BeginScroll(m.scroll, Props().Grow());
  u.BeginColumn(Props().FillWidth().Pad(20, 28).Gap(16));
  Card(u, "基本信息", "名称用于列表识别，优先级决定匹配顺序。");
  u.BeginField("规则名称");
  u.TextInput(m.name, Props().FillWidth());
  u.End();
  for (int i = 0; i < 2; ++i) {
    u.BeginRow(Props().FillWidth().Gap(24).Align(Align::kCenter));
    u.BeginColumn(Props().Grow().Gap(2));
    u.Text(i ? "显示通知" : "启用这条规则", Props().FontSize(13).Weight(kWeightMedium));
    u.Text("本条规则触发时在右下角弹出系统通知；屏幕底部的调节提示条不受影响。",
           Props().FontSize(12).Color(t.muted_text));
    u.End();
    u.Switch(i ? m.notify : m.enabled);
    u.End();
  }
  u.BeginRow(Props().FillWidth().Gap(16));
  u.BeginColumn(Props().Grow());
  u.BeginField("优先级", Props().Description("数值越大越先匹配；相同优先级按配置顺序"));
  u.TextInput(m.priority, Props().Width(160));
  u.End();
  u.End();
  u.BeginColumn(Props().Grow());
  u.BeginField("距屏幕边缘", Props().Description("单位像素（100% 缩放），0 表示贴边"));
  u.NumberInput(m.margin, 0, 1000, 4, Props().FillWidth());
  u.End();
  u.End();
  u.End();
  u.BeginField("全屏行为", Props().Description("前台全屏（游戏/视频）时是否跳过本规则"));
  u.Select(m.fullscreen, {"全屏时不触发", "全屏时照常触发"}, Props().Width(320));
  u.End();
  u.End();
  Card(u, "触发器", "决定这条规则在什么条件下被触发。");
  u.BeginField("触发器类型");
  u.Select(m.trigger, {"鼠标进入屏幕角落", "屏幕边缘滚轮", "全局快捷键"}, Props().Width(360));
  u.End();
  u.End();
  Card(u, "动作", "按列表顺序执行；每一步都可以单独删除或更换类型。");
  u.BeginRow(Props().Gap(8));
  u.Button("删除", Props().FontSize(12).Pad(4, 8).Color(t.danger));
  u.MenuButton("＋ 添加动作", {"音量增大", "音量减小"}, Props().Width(150));
  u.End();
  u.End();
  u.End();
  u.End();
  u.End();
  u.End();
}

void BM_SettingsPageFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  FrameRenderer r;
  Bitmap target;
  PageModel m;
  const Theme theme = Theme::Light();
  ViewFn view = [&](Ui& u) { Page(u, m); };
  const int w = static_cast<int>(std::lround(1024 * scale)), h = static_cast<int>(std::lround(720 * scale));
  r.Render(target, w, h, scale, theme, view, false, 0, true);  // warm the glyph cache
  for (auto _ : state) {
    r.Render(target, w, h, scale, theme, view, false, 0, true);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_SettingsPageFrame)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// range(1) = 1: the backdrop changes before every frame, so the blur cannot reuse its last result (a
// capsule shown anew); 0: only the content on top changes (hover redraws).
void BM_CapsuleFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.f;
  const bool new_backdrop = state.range(1) != 0;
  const int w = static_cast<int>(std::lround(260 * scale)), h = static_cast<int>(std::lround(52 * scale));
  Bitmap backdrop(w, h);
  {
    Painter p(backdrop);
    p.FillRect({0, 0, static_cast<float>(w), static_cast<float>(h)},
               Paint::Linear(100, {{0, Color::Hex(0x0F3D6E)}, {1, Color::Hex(0xD9653B)}}));
  }
  FrameRenderer r;
  Bitmap target;
  const Theme theme = Theme::Dark();
  ViewFn view = [&](Ui& u) {
    u.BeginBox(Props().Fill());
    u.Image(&backdrop, Props().Absolute().Radius(26));
    u.BeginBox(Props().Absolute().Radius(26).Blur(8));
    u.End();
    u.Canvas(Props().Absolute(), [](Painter& p, const Rect& rc) {
      p.PushClip(rc, 26);
      p.FillRect(rc, Color{14, 14, 18, 56}, 26);
      p.FillRect(
          rc, Paint::Linear(180, {{0, Color::White(87)}, {0.45f, Color::White(26)}, {0.8f, Color::White(0)}}),
          26);
      p.FillRect(rc, Paint::Linear(0, {{0, Color::Black(56)}, {0.6f, Color::Black(0)}}), 26);
      p.StrokeRect(rc.Inset(1), Color::White(56), 1, 25);
      Point c{rc.x + rc.w * 0.6f, rc.y + rc.h / 2};
      p.FillRect(
          rc, Paint::Radial(c, 62, {{0, Color::White(51)}, {0.45f, Color::White(18)}, {1, Color::White(0)}}),
          26);
      p.FillRect(rc, Paint::Radial(c, 18, {{0, Color::White(66)}, {1, Color::White(0)}}), 26);
      p.PopClip();
      p.StrokeRect(rc, Color::White(97), 1, 26);
    });
    u.BeginRow(Props().Fill().Pad(10, 14).Gap(10).Align(Align::kCenter));
    u.IconView(icons::Speaker(), Props().Size(18, 18).Color(Color::White(242)));
    u.BeginRow(Props().Grow().Height(4).Radius(2).Background(Color::White(46)));
    u.BeginBox(Props().Grow(37).Height(4).Radius(2).Background(Color{64, 132, 255, 255}));
    u.End();
    u.BeginBox(Props().Grow(63).Height(4));
    u.End();
    u.End();
    u.Text("37%", Props()
                      .FontSize(14)
                      .Weight(kWeightSemibold)
                      .Color(Color::White(242))
                      .Width(42)
                      .TextAlign(1)
                      .Tabular()
                      .Shadow({{0, 1}, 4, Color::Black(128)})
                      .SingleLine());
    u.End();
    u.End();
  };
  r.Render(target, w, h, scale, theme, view, true, 26, true);
  std::uint32_t tick = 0;
  for (auto _ : state) {
    if (new_backdrop) backdrop.row(h / 2)[w / 2] = 0xFF000000u | ++tick;
    r.Render(target, w, h, scale, theme, view, true, 26, true);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_CapsuleFrame)->ArgsProduct({{100, 150}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
