#include "settings/activity_page.h"

#include <string>

namespace vantrel::settings {
namespace {

using gui::Align;
using gui::Props;

gui::Color LevelColor(const gui::Theme& t, rule::ActivityLevel level) {
  switch (level) {
    case rule::ActivityLevel::kSuccess:
      return t.success;
    case rule::ActivityLevel::kWarning:
      return t.warning;
    case rule::ActivityLevel::kError:
      return t.danger;
    case rule::ActivityLevel::kInfo:
      break;
  }
  return t.muted_text;
}

// One entry: its time, a dot in the colour of its level, the text with the lines below it, and how often
// it happened or that it is still running.
void EntryRow(gui::Ui& u, const rule::ActivityEntry& e) {
  const gui::Theme& t = u.theme();
  u.BeginRow(Props().FillWidth().Gap(12).Align(Align::kStart).Key("entry:" + std::to_string(e.id)));
  u.Text(rule::ClockText(e.time), Props().Width(62).NoShrink().FontSize(12).Tabular().Color(t.muted_text));
  // The dot sits on the middle of the text's first line.
  u.BeginBox(Props().Size(8, 16).NoShrink().Centre());
  u.BeginBox(Props().Size(8, 8).Radius(4).Background(LevelColor(t, e.level)));
  u.End();
  u.End();
  u.BeginColumn(Props().Grow().MinWidth(0).Gap(3));
  u.Text(e.text, Props().FontSize(13));
  for (const std::string& d : e.details) {
    u.Text(d, Props().FontSize(12).Color(t.muted_text));
  }
  u.End();
  if (e.open) {
    u.Text("执行中", Props().NoShrink().FontSize(11).Color(t.accent));
  } else if (e.repeats > 1) {
    u.Text("×" + std::to_string(e.repeats), Props().NoShrink().FontSize(11).Tabular().Color(t.muted_text));
  }
  u.End();
}

}  // namespace

bool ActivityView::Refresh() {
  if (log == nullptr || log->Version() == seen) {
    return false;
  }
  // The version first: a change made while reading is read again next time.
  seen = log->Version();
  shown = log->Read();
  return true;
}

void ActivityPage(gui::Ui& u, ActivityView& a) {
  const gui::Theme& t = u.theme();
  a.Refresh();
  u.BeginColumn(Props().FillWidth().Pad(18, 20).Gap(14).Background(t.surface).Radius(12).Border(1, t.border));
  u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().MinWidth(0).Gap(3));
  u.Text("最近活动", Props().FontSize(15).Bold());
  u.Text("每次手势或快捷键执行了哪条规则、结果如何，或者为什么没有执行。保留最近 " +
             std::to_string(rule::ActivityLog::kCapacity) + " 条，程序退出后清空。",
         Props().FontSize(12).Color(t.muted_text));
  u.End();
  const bool clear = u.Button("清空", Props().FontSize(12).Pad(4, 10).Disabled(a.shown.empty()));
  u.End();
  if (a.shown.empty()) {
    u.BeginColumn(Props().FillWidth().Pad(36, 24).Gap(8).Align(Align::kCenter));
    u.Text("还没有活动", Props().FontSize(15).Weight(gui::kWeightSemibold));
    u.Text("触发一次手势或快捷键后，这里会显示发生了什么。", Props().FontSize(12).Color(t.muted_text));
    u.End();
  } else {
    for (std::size_t i = 0; i < a.shown.size(); ++i) {
      u.Divider();
      EntryRow(u, a.shown[i]);
    }
  }
  u.End();
  if (clear && a.log != nullptr) {
    a.log->Clear();
    a.Refresh();
  }
}

}  // namespace vantrel::settings
