/*
 * Draws the whole settings window in one pass over WindowState, and handles input in that same
 * pass: a control returns true when it was used, and the code after it acts at once. View runs the
 * sidebar first, then the header, the banner and the chosen page, so a page or rule picked in the
 * sidebar is already in force when the rest is drawn. Rule fields edit w.draft, while the general
 * page edits w.cfg.global and a few fields of w. Such edits call MarkDirty, and the header's
 * button calls Save. Each Begin call needs its End, including the card that SectionCard leaves
 * open.
 */
#include "settings/view.h"

#include <optional>
#include <string>
#include <vector>

#include "action/registry.h"
#include "base/text.h"
#include "settings/activity_page.h"
#include "settings/hotkey_field.h"
#include "settings/rule_check.h"
#include "trigger/registry.h"

namespace vantrel::settings {
namespace {

using gui::Align;
using gui::Props;

// Opens two columns and closes just the inner one that holds the titles. The card stays open so
// the caller can add its content, and the caller must finish it with one more u.End().
void SectionCard(gui::Ui& u, const std::string& title, const std::string& subtitle) {
  const gui::Theme& t = u.theme();
  u.BeginColumn(Props().FillWidth().Pad(18, 20).Gap(16).Background(t.surface).Radius(12).Border(1, t.border));
  u.BeginColumn(Props().Gap(3));
  u.Text(title, Props().FontSize(15).Bold());
  u.Text(subtitle, Props().FontSize(12).Color(t.muted_text));
  u.End();
}

// A label with its help text and a switch; true when the switch changed.
bool SettingRow(gui::Ui& u, const std::string& label, const std::string& help, bool& value) {
  const gui::Theme& t = u.theme();
  u.BeginRow(Props().FillWidth().Gap(24).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().Gap(2));
  u.Text(label, Props().FontSize(13).Weight(gui::kWeightMedium));
  // With an empty help text no second line is made, so the row holds the label alone.
  if (!help.empty()) {
    u.Text(help, Props().FontSize(12).Color(t.muted_text));
  }
  u.End();
  // The result is kept in a variable because the row must still be closed before returning.
  const bool changed = u.Switch(value, Props().Label(label));
  u.End();
  return changed;
}

// Two equally growing columns side by side, top-aligned.
template <typename Left, typename Right>
void TwoColumns(gui::Ui& u, Left left, Right right) {
  u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kStart));
  u.BeginColumn(Props().Grow());
  // Both callbacks run right here, inside their open column, so lambdas that capture by reference
  // are fine. Each must close whatever it opens, or the End calls below would close the wrong
  // element.
  left();
  u.End();
  u.BeginColumn(Props().Grow());
  right();
  u.End();
  u.End();
}

// Empty when the text is no boolean; surrounding blanks are ignored. The caller picks the
// fallback.
std::optional<bool> ReadBool(std::string_view s) { return base::ParseBool(base::TrimSpace(s)); }

// The selected rule's problem text for `field`, under its control (keyed: it comes and goes without
// moving the elements after it).
void FieldProblem(gui::Ui& u, const WindowState& w, const std::string& field) {
  // Problems are looked up by the draft's id, so with no draft there is nothing to ask for.
  if (!w.draft) {
    return;
  }
  for (const RuleProblem& p : w.ProblemsOf(w.draft->id)) {
    if (p.field == field) {
      u.Text(p.text, Props().FontSize(12).Color(u.theme().danger).Key("problem:" + field));
    }
  }
}

// `part` is the field of the trigger or of one action (rule_check.h), the parameter's field below it.
void ParamEditor(gui::Ui& u, WindowState& w, const config::ParamSpec& param, ValueMap& vals,
                 const std::string& part) {
  // A parameter with no entry in the value map gets no control at all. The lookup never inserts,
  // so drawing alone leaves the draft unchanged.
  const auto it = vals.find(param.name);
  if (it == vals.end()) {
    return;
  }
  // This path must match the field name in RuleProblem exactly, or the message is not shown. With
  // part "p" and a parameter "q" it is "p.q".
  const std::string field = part + "." + param.name;
  std::string& text = it->second;
  const std::string label = param.required ? param.label + " *" : param.label;
  // The parameter's own help wins; the generic "required" hint fills in just when a required
  // parameter has none.
  const std::string help = param.help.empty() && param.required ? "必填" : param.help;
  if (param.type == "bool") {
    // Values are kept as text. Text that is no boolean shows as off, but is left as it stands
    // until the user flips the switch, which then writes "true" or "false".
    bool on = ReadBool(text).value_or(false);
    if (SettingRow(u, label, help, on)) {
      text = on ? "true" : "false";
      w.MarkDirty();
    }
    FieldProblem(u, w, field);
    return;
  }
  u.BeginField(label, Props().Description(help));
  bool changed = false;
  // Labels stand in for the options only when there is one for each option; with 3 options and 2
  // labels the raw options are shown. Select works on the strings it shows, so text holds a label
  // whenever labels are in use.
  if (param.type == "select") {
    const std::vector<std::string>& choices =
        param.labels.size() == param.options.size() ? param.labels : param.options;
    changed = u.Select(text, choices, Props().FillWidth().Key(param.name));
  } else if (param.type == "hotkey") {
    changed = HotkeyField(u, w, text, param.name);
  } else {
    changed = u.TextInput(text, Props().FillWidth().Key(param.name));
  }
  FieldProblem(u, w, field);
  u.End();
  // One check serves the three kinds of control above; the switch returned earlier and marks the
  // draft itself.
  if (changed) {
    w.MarkDirty();
  }
}

// Lays the parameters out in schema order, two to a row, reading left to right.
void ParamRows(gui::Ui& u, WindowState& w, const std::vector<config::ParamSpec>& schema, ValueMap& vals,
               const std::string& part) {
  // With 3 parameters the rows are (0, 1) and (2, nothing). The right column is still created for
  // the odd one, so the last field keeps half the width.
  for (size_t i = 0; i < schema.size(); i += 2) {
    TwoColumns(
        u, [&] { ParamEditor(u, w, schema[i], vals, part); },
        [&] {
          if (i + 1 < schema.size()) {
            ParamEditor(u, w, schema[i + 1], vals, part);
          }
        });
  }
}

// The rule list's item of a rule: its stored name (or id), marked when it cannot work, when its trigger
// did not start, or when it is switched off, in that order of weight.
gui::ListItem RuleListItem(const WindowState& w, const config::Rule& r) {
  // Starts with no badge and a neutral tone, which is what an enabled rule without trouble keeps.
  gui::ListItem item{r.id, r.name.empty() ? r.id : r.name, "", gui::BadgeTone::kNeutral};
  if (!w.ProblemsOf(r.id).empty()) {
    item.badge = "有误";
    // Tested before the enabled flag, so a switched-off rule with problems still shows as faulty.
    item.badge_tone = gui::BadgeTone::kDanger;
  } else if (r.enabled && !w.StartFailureOf(r.id).empty()) {
    item.badge = "未启动";
    item.badge_tone = gui::BadgeTone::kWarning;
  } else if (!r.enabled) {
    item.badge = "停用";
  }
  return item;
}

// Navigation, the rule list and the engine state. The scroll state passed in belongs to the page
// area beside it, not to this column.
void Sidebar(gui::Ui& u, WindowState& w, gui::ScrollState& scroll) {
  const gui::Theme& t = u.theme();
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
  // The control writes the chosen index into w.page, so the order of these labels has to follow
  // the page constants.
  if (u.Segmented(w.page, {"规则", "通用设置", "活动"}, Props().FillWidth().EqualItems().Label("页面"))) {
    // The pages share one scroll state; without the reset a new page would open at the offset of
    // the one before.
    scroll.offset = 0;
  }
  u.Divider();
  if (w.page == kRulesPage) {
    u.BeginRow(Props().Align(Align::kCenter));
    u.BeginColumn(Props().Grow().Gap(1));
    u.Text("规则列表", Props().FontSize(12).Weight(gui::kWeightSemibold).Color(t.muted_text));
    u.Text("按优先级从高到低匹配", Props().FontSize(11).Color(t.muted_text));
    u.End();
    // The click is just noted here and acted on after the list below, so the list is built from
    // the rules as they stood when the pass began.
    const bool add = u.Button("＋ 新建", Props().FontSize(12).Pad(4, 8));
    u.End();
    if (!w.cfg.rules.empty()) {
      std::vector<gui::ListItem> items;
      for (const config::Rule& r : w.cfg.rules) {
        items.push_back(RuleListItem(w, r));
      }
      // The list works on a copy, so w.sel is not changed behind SelectRule's back. Picking the
      // rule already selected does nothing, which leaves its draft alone.
      std::string picked = w.sel;
      if (u.SideList(picked, items, Props().Grow().Pad(0).Label("规则列表")) && picked != w.sel) {
        w.SelectRule(picked);
      }
    } else {
      u.Text("还没有规则，点击上方新建第一条。", Props().FontSize(12).Color(t.muted_text));
    }
    if (add) {
      w.AddRule();
    }
  } else {
    // Takes the place of the growing rule list, which keeps the engine state at the bottom on the
    // other pages.
    u.Spacer();
  }
  u.Divider();
  u.BeginRow(Props().Gap(7).Align(Align::kCenter));
  const bool on = w.cfg.global.enabled;
  u.BeginBox(Props().Size(7, 7).Radius(4).Background(on ? t.success : t.muted_text));
  u.End();
  u.Text(on ? "规则引擎运行中" : "规则引擎已暂停", Props().FontSize(12).Color(t.muted_text));
  u.End();
  if (!w.options().version.empty()) {
    u.Text("版本 " + w.options().version, Props().FontSize(11).Color(t.muted_text));
  }
  u.End();
}

// Shows the page title, one status line and the save button.
void Header(gui::Ui& u, WindowState& w) {
  const gui::Theme& t = u.theme();
  u.BeginRow(Props().Pad(18, 28).Gap(20).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().MinWidth(0).Gap(3));
  std::string title = "规则";
  std::string subtitle;
  if (w.page == kGeneralPage) {
    title = "通用设置";
    subtitle = "调整应用外观、通知与启动行为";
  } else if (w.page == kActivityPage) {
    title = "活动";
    subtitle = "手势与快捷键的执行结果、配置的变化，最新的在最上面";
  } else {
    subtitle = RuleSummary(w.cfg);
  }
  u.Text(title, Props().FontSize(20).Bold());
  u.Text(subtitle, Props().FontSize(12).Color(t.muted_text));
  // At most one message is shown, and the first match wins: what blocks saving, then an error,
  // then unsaved changes, then any other status. A success message therefore gives way to the
  // unsaved notice as soon as something is edited again.
  std::optional<std::pair<std::string, gui::Color>> shown;
  if (!w.SaveBlocker().empty()) {
    shown.emplace(w.SaveBlocker(), t.danger);
  } else if (w.status_kind() == StatusKind::kError && !w.status().empty()) {
    shown.emplace(w.status(), t.danger);
  } else if (w.dirty()) {
    shown.emplace("有未保存的修改", t.warning);
  } else if (!w.status().empty()) {
    shown.emplace(w.status(), w.status_kind() == StatusKind::kSuccess ? t.success : t.muted_text);
  }
  if (shown) {
    u.BeginRow(Props().Height(16).Gap(6).Align(Align::kCenter));
    u.BeginBox(Props().Size(6, 6).Radius(3).Background(shown->second));
    u.End();
    u.Text(shown->first, Props().FontSize(12).Color(shown->second).SingleLine());
    u.End();
  } else {
    // An empty box as high as the status row, so the header keeps its height when a message comes
    // or goes.
    u.BeginBox(Props().Height(16));
    u.End();
  }
  u.End();
  // All three must hold: there is something to save, the state allows it, and nothing blocks it.
  // Unsaved changes together with a blocker leave the button disabled.
  const bool savable = w.dirty() && w.CanSave() && w.SaveBlocker().empty();
  if (u.PrimaryButton("保存", Props().Width(88).Disabled(!savable))) {
    w.Save();
  }
  u.End();
}

// The file's problem under the header, with the buttons that open the file and its backup. Keyed: it
// comes and goes without moving the content after it.
void ProblemBanner(gui::Ui& u, WindowState& w) {
  const std::optional<WindowState::Banner> b = w.banner();
  if (!b) {
    return;
  }
  const gui::Theme& t = u.theme();
  u.BeginRow(Props()
                 .FillWidth()
                 .Pad(10, 28)
                 .Gap(12)
                 .Align(Align::kCenter)
                 .Background(t.danger.WithAlpha(t.dark ? 36 : 20))
                 .Key("file-problem"));
  u.Text(b->text, Props().FontSize(12).Color(t.danger).Grow().MinWidth(0));
  const bool open_file = u.Button("打开配置文件", Props().FontSize(12).Pad(4, 10).NoShrink());
  // The emptiness test comes first, so without a backup the second button is not even created.
  const bool open_backup =
      !b->backup.empty() && u.Button("打开备份", Props().FontSize(12).Pad(4, 10).NoShrink());
  u.End();
  // Both actions wait until the row is closed, so nothing they do can come between a Begin and its
  // End.
  if (open_file) {
    w.OpenConfigFile();
  }
  if (open_backup) {
    w.OpenBackup();
  }
}

// Edits the draft's name, switches, priority, cooldown and fullscreen choice in place. Priority
// and cooldown go through text inputs, so what was typed stays visible while FieldProblem explains
// what is wrong with it.
void BasicCard(gui::Ui& u, WindowState& w, RuleDraft& d) {
  const gui::Theme& t = u.theme();
  SectionCard(u, "基本信息", "名称用于列表识别，优先级决定匹配顺序。");
  u.BeginField("规则名称");
  if (u.TextInput(d.name, Props().FillWidth().Placeholder("例如：左下角切换虚拟桌面"))) {
    w.MarkDirty();
  }
  u.End();
  u.BeginRow(Props().FillWidth().Gap(24).Align(Align::kCenter));
  u.BeginColumn(Props().Grow().Gap(2));
  u.Text("启用这条规则", Props().FontSize(13).Weight(gui::kWeightMedium));
  u.Text("停用后规则仍保留在配置中，但不会触发。", Props().FontSize(12).Color(t.muted_text));
  u.End();
  if (u.Switch(d.enabled, Props().Label("启用这条规则"))) {
    w.MarkDirty();
  }
  u.End();
  if (SettingRow(
          u, "显示通知",
          "本条规则触发时在右下角弹出系统通知；屏幕底部的调节提示条不受影响。仍受通用设置中的总开关控制。",
          d.notify)) {
    w.MarkDirty();
  }
  TwoColumns(
      u,
      [&] {
        u.BeginField("优先级", Props().Description("数值越大越先匹配；相同优先级按配置顺序"));
        if (u.TextInput(d.priority, Props().Width(160))) {
          w.MarkDirty();
        }
        FieldProblem(u, w, "priority");
        u.End();
      },
      [&] {
        u.BeginField("冷却时间 (ms)", Props().Description("同一条规则两次触发之间的最小间隔"));
        if (u.TextInput(d.cooldown_ms, Props().Width(160))) {
          w.MarkDirty();
        }
        FieldProblem(u, w, "cooldown");
        u.End();
      });
  u.BeginField("全屏行为", Props().Description("前台全屏（游戏/视频）时是否跳过本规则"));
  // The draft holds the label itself, since Select compares and writes the strings it shows.
  if (u.Select(d.fullscreen, {kFullscreenIgnoreLabel, kFullscreenAllowLabel}, Props().Width(320))) {
    w.MarkDirty();
  }
  u.End();
  u.End();
}

// Chooses the trigger kind and draws that kind's parameters. The registry supplies both the names
// and the schema, so a newly registered kind needs no code here.
void TriggerCard(gui::Ui& u, WindowState& w, RuleDraft& d) {
  const trigger::Registry& triggers = *d.kinds.triggers;
  SectionCard(u, "触发器", "决定这条规则在什么条件下被触发。");
  std::vector<std::string> names;
  for (const std::string& id : triggers.IDs()) {
    names.push_back(triggers.DisplayName(id));
  }
  // Select works on display names while the draft stores an id, so the name is made here and
  // turned back into an id below.
  std::string shown = triggers.DisplayName(d.trigger_type);
  u.BeginField("触发器类型");
  const bool changed = u.Select(shown, names, Props().Width(360));
  FieldProblem(u, w, TriggerField());
  u.End();
  if (changed) {
    // Finds the id whose display name was picked; if two kinds shared a name, the first in IDs()
    // order would win. The picked text itself is the fallback when none matches.
    std::string id = shown;
    for (const std::string& candidate : triggers.IDs()) {
      if (triggers.DisplayName(candidate) == shown) {
        id = candidate;
        break;
      }
    }
    // Must come before the schema is read below, so this same pass already draws the fields of the
    // new kind.
    d.SetTriggerType(id);
    w.MarkDirty();
  }
  // Keyed by the kind, so the fields of one kind never inherit the focus or caret of another's.
  const std::vector<config::ParamSpec> schema = triggers.Schema(d.trigger_type);
  if (!schema.empty()) {
    u.BeginColumn(Props().FillWidth().Gap(16).Key("trigger:" + d.trigger_type));
    ParamRows(u, w, schema, d.trigger_vals, TriggerField());
    u.End();
  }
  // What the runtime met when it started this rule's trigger (a hotkey another program holds).
  if (const std::string failed = w.StartFailureOf(d.id); !failed.empty()) {
    const gui::Theme& t = u.theme();
    u.BeginRow(Props().Gap(6).Align(Align::kCenter).Key("start-failure"));
    u.BeginBox(Props().Size(6, 6).Radius(3).Background(t.warning));
    u.End();
    u.Text("触发器未能启动：" + failed, Props().FontSize(12).Color(t.warning));
    u.End();
  }
  u.End();
}

// Draws one block per action in running order, then the menu that appends another. The list must
// not change size while the loop runs, because each block holds a reference into it.
void ActionsCard(gui::Ui& u, WindowState& w, RuleDraft& d) {
  const action::Registry& actions = *d.kinds.actions;
  const gui::Theme& t = u.theme();
  SectionCard(u, "动作", "按列表顺序执行；每一步都可以单独删除或更换类型。");
  if (d.actions.empty()) {
    u.Text("还没有动作。添加至少一个动作后才能保存。", Props().FontSize(12).Color(t.danger));
  }
  // Serves both the type selectors and the add menu, whose result is an index into this very list.
  const std::vector<std::string> names = ActionNames(d.kinds);
  // At most one removal is noted per pass; the index stays good until the erase at the end.
  std::optional<size_t> remove;
  for (size_t i = 0; i < d.actions.size(); ++i) {
    ActionDraft& a = d.actions[i];
    u.BeginColumn(Props()
                      .FillWidth()
                      .Pad(14, 16)
                      .Gap(14)
                      .Background(t.background)
                      .Radius(8)
                      .Border(1, t.border)
                      .Key("action:" + std::to_string(i) + ":" + a.type));
    u.BeginRow(Props().FillWidth().Align(Align::kCenter).Gap(8));
    // Numbers start at 1 for the reader, while ActionField(i) keeps the index from 0.
    u.Text(base::Format("动作 %d", {i + 1}), Props().FontSize(13).Weight(gui::kWeightSemibold).Grow());
    if (u.Button("删除", Props().FontSize(12).Pad(4, 8).Color(t.danger))) {
      remove = i;
    }
    u.End();
    std::string shown = actions.DisplayName(a.type);
    u.BeginField("动作类型");
    const bool changed = u.Select(shown, names, Props().Width(360));
    FieldProblem(u, w, ActionField(i));
    u.End();
    if (changed) {
      // Done before the schema is fetched, so the block goes on with the new type's parameters.
      // Its key was made from the old type and changes on the next pass.
      a.SetType(ActionIDByName(shown, d.kinds));
      w.MarkDirty();
    }
    const std::vector<config::ParamSpec> schema = actions.Schema(a.type);
    if (!schema.empty()) {
      ParamRows(u, w, schema, a.vals, ActionField(i));
    }
    u.End();
  }
  u.BeginRow(Props().Gap(8).Align(Align::kCenter));
  if (const std::optional<int> chosen = u.MenuButton("＋ 添加动作", names, Props().Width(150))) {
    // Appending happens before the erase below and only adds at the end, so an index noted in
    // remove still means the same action.
    d.actions.push_back(
        NewActionDraft(ActionIDByName(names[static_cast<size_t>(*chosen)], d.kinds), d.kinds));
    w.MarkDirty();
  }
  u.End();
  u.End();
  // Removed after the blocks were built, so this pass saw every block once.
  if (remove) {
    d.actions.erase(d.actions.begin() + static_cast<std::ptrdiff_t>(*remove));
    w.MarkDirty();
  }
}

// Shows the rule's id with any problem about it, and the delete button.
void RuleFooter(gui::Ui& u, WindowState& w, const RuleDraft& d) {
  const gui::Theme& t = u.theme();
  u.Divider();
  u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kCenter).PadH(2));
  u.BeginColumn(Props().Grow().Gap(2));
  u.Text("规则 ID：" + d.id + " · 仅用于日志与配置定位", Props().FontSize(11).Color(t.muted_text));
  FieldProblem(u, w, "id");
  u.End();
  const bool del = u.Button("删除这条规则", Props().FontSize(12).Pad(4, 8).Color(t.danger));
  u.End();
  // Comes last because d refers to the draft inside w, which DeleteRule may replace; d must not be
  // used after this call.
  if (del) {
    w.DeleteRule();
  }
}

void RulesPage(gui::Ui& u, WindowState& w) {
  const gui::Theme& t = u.theme();
  // No draft means no rule to edit, so an invitation to create one is drawn instead of the editor.
  if (!w.draft) {
    u.BeginColumn(Props()
                      .FillWidth()
                      .Pad(44, 32)
                      .Gap(12)
                      .Align(Align::kCenter)
                      .Background(t.surface)
                      .Radius(12)
                      .Border(1, t.border));
    u.Text("还没有规则", Props().FontSize(18).Bold());
    u.Text("创建一条规则，为鼠标手势或快捷键指定动作。", Props().FontSize(13).Color(t.muted_text));
    const bool add = u.PrimaryButton("新建规则");
    u.End();
    if (add) {
      w.AddRule();
    }
    return;
  }
  // The editor of each rule is keyed by its id: switching rules never carries focus or a caret over.
  RuleDraft& d = *w.draft;
  u.BeginColumn(Props().FillWidth().Gap(16).Key("rule:" + d.id));
  BasicCard(u, w, d);
  TriggerCard(u, w, d);
  ActionsCard(u, w, d);
  RuleFooter(u, w, d);
  u.End();
}

// Edits the global settings directly, without a draft: g refers into w.cfg, so a flipped switch is
// in the working configuration at once and reaches the file on saving.
void GeneralPage(gui::Ui& u, WindowState& w) {
  const gui::Theme& t = u.theme();
  config::GlobalConfig& g = w.cfg.global;
  SectionCard(u, "启动与运行", "控制规则引擎与登录 Windows 后的启动行为。");
  if (SettingRow(u, "启用规则引擎", "关闭后所有规则暂停，托盘程序仍常驻；保存后生效。", g.enabled)) {
    w.MarkDirty();
  }
  u.Divider();
  // The exception on this page: it is applied at once through ToggleAutoStart and does not mark
  // the window dirty, so no save is needed.
  if (SettingRow(u, "开机自启", "登录 Windows 后自动启动Vantrel；此项立即生效。", w.auto_start)) {
    w.ToggleAutoStart();
  }
  u.End();

  SectionCard(u, "提醒", "所有规则通知的总开关；调节音量、亮度时底部的提示条不受影响。");
  if (SettingRow(u, "显示系统通知（总开关）",
                 "关闭后所有规则都不弹右下角通知；屏幕底部的调节提示条仍会显示。保存后生效。", g.notify)) {
    w.MarkDirty();
  }
  u.End();

  SectionCard(u, "调节提示条", "调节音量、屏幕亮度时出现的胶囊条。位置与边距保存后立即生效。");
  TwoColumns(
      u,
      [&] {
        u.BeginField("出现位置", Props().Description("提示条贴在屏幕的上、下、左、右哪一边"));
        if (u.Select(w.osd_position, OsdPositionLabels(), Props().FillWidth())) {
          w.MarkDirty();
        }
        u.End();
      },
      [&] {
        u.BeginField("距屏幕边缘", Props().Description("单位像素（100% 缩放），0 表示贴边"));
        // The margin is limited to the range from 0 to kMaxOSDMargin.
        if (u.NumberInput(w.osd_margin, 0, config::kMaxOSDMargin, 4, Props().FillWidth())) {
          w.MarkDirty();
        }
        u.End();
      });
  u.Text("提示条所在那一边的另一方向始终居中；换显示器后同样按此设置定位。",
         Props().FontSize(12).Color(t.muted_text));
  u.End();

  SectionCard(u, "外观与诊断", "主题保存后立即应用，日志级别写入配置文件。");
  TwoColumns(
      u,
      [&] {
        u.BeginField("主题", Props().Description("保存后立即应用到设置窗口与主程序"));
        if (u.Select(w.theme_choice, ThemeLabels(), Props().FillWidth())) {
          w.MarkDirty();
        }
        u.End();
      },
      [&] {
        u.BeginField("日志级别", Props().Description("用于问题诊断，保存在配置文件中"));
        // These choices are the stored values themselves, so no mapping between labels and values
        // is needed.
        if (u.Select(g.log_level, {"debug", "info", "warn", "error"}, Props().FillWidth())) {
          w.MarkDirty();
        }
        u.End();
      });
  u.End();

  SectionCard(u, "配置文件", "修改点击“保存”后写入，现有规则会立即重新加载。");
  u.BeginRow(Props().FillWidth().Gap(16).Align(Align::kCenter));
  u.Text("配置目录中包含当前配置与损坏恢复时保留的备份。", Props().FontSize(12).Color(t.muted_text).Grow());
  // The button stands first in the test, so it is drawn even when no callback is set; a click then
  // does nothing.
  if (u.Button("打开配置目录") && w.options().open_config_dir) {
    w.options().open_config_dir();
  }
  u.End();
  u.End();
}

}  // namespace

// Counts each rule's own switch, whatever the global switch says. Three rules with one switched
// off give "共 3 条规则 · 2 条已启用".
std::string RuleSummary(const config::Config& cfg) {
  if (cfg.rules.empty()) {
    return "还没有规则";
  }
  size_t enabled = 0;
  for (const config::Rule& r : cfg.rules) {
    enabled += r.enabled ? 1 : 0;
  }
  return base::Format("共 %d 条规则 · %d 条已启用", {cfg.rules.size(), enabled});
}

void View(gui::Ui& u, WindowState& w, gui::ScrollState& scroll) {
  // A one-time request, cleared once served so the user can scroll freely afterwards. One raised
  // later in this pass waits for the next call.
  if (w.scroll_to_top) {
    scroll.offset = 0;
    w.scroll_to_top = false;
  }
  u.BeginRow(Props().Fill());
  Sidebar(u, w, scroll);
  const gui::Theme& t = u.theme();
  u.BeginColumn(Props().Grow().MinWidth(0).Background(t.background));
  Header(u, w);
  ProblemBanner(u, w);
  u.Divider();
  // The header and the banner lie outside the scroll area, so the save button stays in view
  // however long the page is.
  u.BeginScroll(scroll, Props().Grow());
  u.BeginColumn(Props().FillWidth().Pad(20, 28).Gap(16));
  if (w.page == kGeneralPage) {
    GeneralPage(u, w);
  } else if (w.page == kActivityPage) {
    ActivityPage(u, w.activity);
  } else {
    RulesPage(u, w);
  }
  // Closes, from the inside out, the padded column, the scroll area, the right-hand column and the
  // window row.
  u.End();
  u.End();
  u.End();
  u.End();
}

}  // namespace vantrel::settings
