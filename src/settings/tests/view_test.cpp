#include "settings/view.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/fs.h"
#include "base/time.h"
#include "gui/headless/headless_window.h"
#include "rule/activity.h"
#include "settings/tests/kinds.h"
#include "settings/window.h"
#include "trigger/hotkey.h"
#include "trigger/hotkey_headless.h"
#include "trigger/hotkey_record.h"

namespace vantrel::settings {
namespace {

using gui::Rect;

// The settings view in an offscreen window over a state with an in-memory file.
struct Harness {
  explicit Harness(std::vector<config::Rule> rules, float scale = 1, bool dark = false,
                   rule::ActivityLog* activity = nullptr)
      : win(SettingsWindowOptions("")) {
    file = config::Default();
    file->rules = config::Nullable<std::vector<config::Rule>>(std::move(rules), true);
    Options o;
    o.kinds = testkinds::Kinds();
    o.load = [this] { return LoadOutcome{file, std::nullopt}; };
    o.save = [this](const config::Config& c) -> base::Status {
      file = c;
      ++saves;
      return {};
    };
    o.version = "0.1.0";
    o.logger = base::NewMemoryLogger().first;
    o.config_path = kConfigPath;
    o.open_path = [this](const std::string& path) { opened.push_back(path); };
    o.activity = activity;
    o.probe_hotkey = trigger::ProbeHotkey;
    state = std::make_unique<WindowState>(o);
    state->Reload();
    win.SetScale(scale);
    win.SetTheme(dark ? gui::Theme::Dark() : gui::Theme::Light());
    win.SetView([this](gui::Ui& u) { View(u, *state, scroll); });
    win.Show();
    Frame();
  }
  void Frame() {
    win.Render(true);
    for (int i = 0; i < 4 && win.ui().WantsAnotherFrame(); ++i) {
      win.Render(true);
    }
  }
  Rect Box(std::string_view what) {
    auto r = win.ui().Find(what);
    EXPECT_TRUE(r.has_value()) << what;
    return r.value_or(Rect{});
  }
  void ClickOn(std::string_view what) {
    Rect r = Box(what);
    win.Click({r.x + r.w / 2, r.y + r.h / 2});
    Frame();
  }
  bool Disabled(std::string_view what) { return win.ui().FindInfo(what).value().disabled; }
  // Rule list items are painted by the list itself, one per 36 units from its top.
  void ClickListItem(int index) {
    for (const auto& e : win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kSideList) {
        win.Click({e.rect.x + 20, e.rect.y + 36.f * static_cast<float>(index) + 18});
        Frame();
        return;
      }
    }
    ADD_FAILURE() << "no rule list";
  }
  // The page switch is one element; its three items share its width.
  void ClickPage(int page) {
    Rect r = Box("页面");
    win.Click({r.x + r.w * (0.5f + static_cast<float>(page)) / 3, r.y + r.h / 2});
    Frame();
  }
  void ClickSwitch(std::string_view label) {
    for (const auto& e : win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kSwitch && e.label == label) {
        win.Click({e.rect.x + e.rect.w / 2, e.rect.y + e.rect.h / 2});
        Frame();
        return;
      }
    }
    ADD_FAILURE() << "no switch " << label;
  }
  // How the badge of rule list item `index` tints the item's ground: the colour at the right end of the
  // item, where the badge sits, less the colour at its left end, channel by channel.
  std::array<int, 3> BadgeTint(int index) {
    for (const auto& e : win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kSideList) {
        const gui::Bitmap& px = win.Render(true);
        const float s = win.Scale();
        const int y = static_cast<int>((e.rect.y + 36.f * static_cast<float>(index) + 17) * s);
        const gui::Color badge = px.ColorAt(static_cast<int>((e.rect.right() - 14) * s), y);
        const gui::Color ground = px.ColorAt(static_cast<int>((e.rect.x + 8) * s), y);
        return {badge.r - ground.r, badge.g - ground.g, badge.b - ground.b};
      }
    }
    ADD_FAILURE() << "no rule list";
    return {};
  }
  // The key recorder, whatever it shows.
  std::optional<gui::ElementInfo> Recorder() {
    for (const auto& e : win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kKeyRecorder) {
        return e;
      }
    }
    return std::nullopt;
  }
  void ClickRecorder() {
    const Rect r = Recorder().value().rect;
    win.Click({r.x + r.w / 2, r.y + r.h / 2});
    Frame();
  }
  // Presses `code` with the modifiers of `mods` held, as a keyboard sends it: each modifier's press, the
  // key's press, then the releases in reverse.
  void Chord(gui::Modifiers mods, int code) {
    gui::Modifiers held;
    const std::pair<bool gui::Modifiers::*, int> keys[] = {
        {&gui::Modifiers::ctrl, 0x11}, {&gui::Modifiers::alt, 0x12}, {&gui::Modifiers::shift, 0x10}};
    for (const auto& [flag, key] : keys) {
      if (mods.*flag) {
        held.*flag = true;
        win.PressCode(key, held);
      }
    }
    win.PressCode(code, held);
    win.ReleaseCode(code, held);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
      if (mods.*(it->first)) {
        held.*(it->first) = false;
        win.ReleaseCode(it->second, held);
      }
    }
    Frame();
  }
  std::vector<Rect> Buttons(std::string_view text) {
    std::vector<Rect> out;
    for (const auto& e : win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kButton && e.text == text) {
        out.push_back(e.rect);
      }
    }
    return out;
  }

  static constexpr const char* kConfigPath = "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json";
  std::optional<config::Config> file;
  int saves = 0;
  std::vector<std::string> opened;
  std::unique_ptr<WindowState> state;
  gui::ScrollState scroll;
  gui::headless::HeadlessWindow win;
};

config::Rule Rule(const std::string& id, const std::string& name, bool enabled) {
  config::Rule r = config::Default().rules.front();
  r.id = id;
  r.name = name;
  r.enabled = enabled;
  return r;
}

config::Rule HotkeyRule(const std::string& id, const std::string& name, const std::string& hotkey) {
  config::Rule r = Rule(id, name, true);
  r.trigger.type = "hotkey";
  r.trigger.params = {{"hotkey", hotkey}};
  return r;
}

// A badge in the danger colour moves the ground towards red, one in the warning colour towards yellow;
// a neutral one (or none) darkens or lightens all channels alike.
bool Reddish(std::array<int, 3> t) { return t[0] > t[1] + 10 && t[0] > t[2] + 10; }
bool Yellowish(std::array<int, 3> t) { return t[0] > t[2] + 10 && t[1] > t[2] + 10; }

TEST(SettingsView, EmptyState) {
  Harness h({});
  EXPECT_TRUE(h.win.ui().Find("还没有规则，点击上方新建第一条。"));
  EXPECT_TRUE(h.win.ui().Find("创建一条规则，为鼠标手势或快捷键指定动作。"));
  EXPECT_TRUE(h.Disabled("保存"));
  h.ClickOn("新建规则");
  EXPECT_EQ(h.state->sel, "rule-1");
  EXPECT_FALSE(h.Disabled("保存"));
  EXPECT_TRUE(h.win.ui().Find("共 1 条规则 · 1 条已启用"));
}

TEST(SettingsView, ListShowsStoredNamesAndBadges) {
  Harness h({Rule("a", "", true), Rule("b", "第二条", false)});
  EXPECT_TRUE(h.win.ui().Find("共 2 条规则 · 1 条已启用"));
  h.ClickListItem(1);
  EXPECT_EQ(h.state->sel, "b");
}

// A name longer than the sidebar ends in "…" there, and the pointer resting on it shows the whole name.
TEST(SettingsView, LongNameShowsItsTooltip) {
  const std::string name = "左下角切换虚拟桌面，并在切换之后打开任务视图和通知中心";
  Harness h({Rule("a", name, true), Rule("b", "短名", true)});
  const auto list = [&] {
    for (const auto& e : h.win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kSideList) {
        return e.rect;
      }
    }
    return Rect{};
  };
  const Rect r = list();
  h.win.PointerMove({r.x + 40, r.y + 18});
  h.Frame();
  const std::optional<gui::Tooltip> tip = h.win.ui().TooltipShown();
  ASSERT_TRUE(tip.has_value());
  EXPECT_EQ(tip->text, name);
  EXPECT_GT(tip->rect.y, r.y + 18);
  h.win.PointerMove({r.x + 40, r.y + 36 + 18});
  h.Frame();
  EXPECT_FALSE(h.win.ui().TooltipShown().has_value());
}

// Tab walks every control of the rules page; each one it lands on in the scrolling content is scrolled
// into view, down the page and back up again with Shift+Tab.
TEST(SettingsView, TabScrollsTheFocusIntoView) {
  Harness h(config::Default().rules);
  Rect area;
  for (const auto& e : h.win.ui().Elements()) {
    if (e.kind == gui::ElementKind::kScroll) {
      area = e.rect;
    }
  }
  ASSERT_GT(area.h, 0);
  float deepest = 0;
  for (bool back : {false, true}) {
    for (int i = 0; i < 24; ++i) {
      h.win.KeyDown(gui::Key::kTab, {.shift = back});
      h.Frame();
      const std::optional<gui::ElementInfo> f = h.win.ui().Focused();
      ASSERT_TRUE(f.has_value());
      if (f->rect.x < area.x || f->rect.y < area.y - 100) {
        continue;  // the sidebar or the header
      }
      SCOPED_TRACE(std::to_string(i) + (back ? " back" : "") + " at " + std::to_string(f->rect.y));
      EXPECT_GE(f->rect.y, area.y);
      EXPECT_LE(f->rect.bottom(), area.bottom());
      deepest = std::max(deepest, h.scroll.offset);
    }
  }
  EXPECT_GT(deepest, 300);
}

// Deleting the middle of three action blocks renumbers the rest; the save button wakes up.
TEST(SettingsView, DeletingAnActionBlock) {
  config::Rule r = Rule("a", "x", true);
  r.actions.clear();
  for (const char* type : {"volume_up", "brightness_up", "volume_down"}) {
    r.actions.push_back({type, {}});
  }
  Harness h({r});
  ASSERT_TRUE(h.Disabled("保存"));
  // Bring the action blocks into view (below the trigger's seven fields); the second "删除" in paint order
  // is the second block's.
  h.scroll.offset = 800;
  h.Frame();
  std::vector<Rect> deletes = h.Buttons("删除");
  ASSERT_EQ(deletes.size(), 3u);
  h.win.Click({deletes[1].x + 5, deletes[1].y + 5});
  h.Frame();
  ASSERT_EQ(h.state->draft->actions.size(), 2u);
  EXPECT_EQ(h.state->draft->actions[1].type, "volume_down");
  EXPECT_FALSE(h.win.ui().Find("动作 3"));
  EXPECT_FALSE(h.Disabled("保存"));
}

// An edit is committed when another rule is picked; only the edited rule changes in the file.
TEST(SettingsView, EditSwitchAndSave) {
  Harness h({Rule("a", "甲", true), Rule("b", "乙", true)});
  Rect name = h.Box("甲");
  h.win.Click({name.right() - 4, name.y + name.h / 2});
  h.win.TypeText("!");
  h.Frame();
  EXPECT_EQ(h.state->draft->name, "甲!");
  h.ClickListItem(1);
  EXPECT_EQ(h.state->sel, "b");
  EXPECT_EQ(h.state->draft->name, "乙");
  h.ClickOn("保存");
  ASSERT_EQ(h.saves, 1);
  EXPECT_EQ(h.file->rules[0].name, "甲!");
  EXPECT_EQ(h.file->rules[1], h.state->cfg.rules[1]);
  EXPECT_TRUE(h.win.ui().Find("已保存"));
}

TEST(SettingsView, EngineSwitchFollowsTheWorkingCopy) {
  Harness h({Rule("a", "甲", true)});
  h.ClickPage(1);
  EXPECT_TRUE(h.win.ui().Find("规则引擎运行中"));
  h.ClickSwitch("启用规则引擎");
  EXPECT_TRUE(h.win.ui().Find("规则引擎已暂停"));
  EXPECT_FALSE(h.Disabled("保存"));
  EXPECT_TRUE(h.win.ui().Find("有未保存的修改"));
  EXPECT_EQ(h.saves, 0);
}

// A rule read from the file with a hotkey that lacks its key: marked in the list, its message under the
// field, the reason in the status line and save disabled; typed to the end, it saves.
TEST(SettingsView, InvalidRuleIsMarkedAndSavesOnceMended) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Harness h({HotkeyRule("vol", "音量加", "ctrl+alt+"), Rule("b", "乙", true)}, 1, dark);
    EXPECT_TRUE(h.win.ui().Find("规则“音量加”：缺少按键"));
    EXPECT_TRUE(h.win.ui().Find("缺少按键"));
    EXPECT_TRUE(Reddish(h.BadgeTint(0)));
    EXPECT_FALSE(Reddish(h.BadgeTint(1)));
    EXPECT_FALSE(h.win.ui().Find("已保存"));

    // Recorded again: the message goes, the save button wakes up.
    h.scroll.offset = 450;  // the trigger card in view
    h.Frame();
    h.ClickRecorder();
    h.Chord({.ctrl = true, .alt = true}, 'V');
    EXPECT_EQ(h.state->draft->trigger_vals.at("hotkey"), "ctrl+alt+v");
    EXPECT_FALSE(h.win.ui().Find("缺少按键"));
    EXPECT_FALSE(Reddish(h.BadgeTint(0)));
    ASSERT_FALSE(h.Disabled("保存"));
    h.ClickOn("保存");
    ASSERT_EQ(h.saves, 1);
    EXPECT_EQ(h.file->rules[0].trigger.params.at("hotkey"), "ctrl+alt+v");
    EXPECT_TRUE(h.win.ui().Find("已保存"));
  }
}

TEST(SettingsView, SaveStaysDisabledWhileTheEditCannotWork) {
  Harness h({HotkeyRule("vol", "音量加", "ctrl+alt+v")});
  h.scroll.offset = 450;
  h.Frame();
  h.ClickRecorder();
  h.win.PressCode(0x08);
  h.Frame();
  ASSERT_EQ(h.state->draft->trigger_vals.at("hotkey"), "");
  EXPECT_TRUE(h.Disabled("保存"));
  EXPECT_TRUE(h.win.ui().Find("规则“音量加”：请填写快捷键，例如 ctrl+alt+d"));
  h.ClickOn("保存");
  EXPECT_EQ(h.saves, 0);
}

// The hotkey is recorded from the keys pressed: modifiers alone record nothing, Esc keeps the value,
// Backspace clears it; a combination another rule uses or another program holds is recorded with a
// warning, one the hotkey syntax cannot write is not recorded at all.
TEST(SettingsView, HotkeyRecorder) {
  Harness h({HotkeyRule("a", "甲", "ctrl+alt+v"), HotkeyRule("b", "乙", "ctrl+alt+n")});
  h.scroll.offset = 450;
  h.Frame();
  const auto value = [&] { return h.state->draft->trigger_vals.at("hotkey"); };
  const auto shown = [&] { return h.Recorder().value().text; };
  const std::string prompt = "请按下组合键（Esc 取消，Backspace 清除）";
  ASSERT_EQ(shown(), "ctrl+alt+v");
  ASSERT_FALSE(h.Recorder()->active);

  h.ClickRecorder();
  EXPECT_TRUE(h.Recorder()->active);
  EXPECT_EQ(shown(), prompt);
  h.win.PressCode(0x11, {.ctrl = true});
  h.win.PressCode(0x12, {.ctrl = true, .alt = true});
  h.Frame();
  EXPECT_EQ(shown(), "ctrl+alt+…");
  h.win.ReleaseCode(0x12, {.ctrl = true});
  h.win.ReleaseCode(0x11, {});
  h.Frame();
  EXPECT_EQ(shown(), prompt);
  EXPECT_TRUE(h.Recorder()->active);
  EXPECT_EQ(value(), "ctrl+alt+v");
  EXPECT_FALSE(h.state->dirty());

  h.win.PressCode(0x1B);
  h.Frame();
  EXPECT_FALSE(h.Recorder()->active);
  EXPECT_EQ(value(), "ctrl+alt+v");
  EXPECT_FALSE(h.state->dirty());

  // Enter on the focused field records again, as a click does.
  h.win.PressCode(0x0D);
  h.Frame();
  ASSERT_TRUE(h.Recorder()->active);
  h.Chord({.shift = true, .ctrl = true}, 'K');
  EXPECT_FALSE(h.Recorder()->active);
  EXPECT_EQ(value(), "ctrl+shift+k");
  EXPECT_EQ(shown(), "ctrl+shift+k");
  EXPECT_TRUE(h.state->dirty());
  EXPECT_FALSE(h.win.ui().Find("规则“乙”已在使用这个组合键，两条规则只有一条能生效"));

  h.ClickRecorder();
  h.Chord({.ctrl = true, .alt = true}, 'N');
  EXPECT_EQ(value(), "ctrl+alt+n");
  EXPECT_TRUE(h.win.ui().Find("规则“乙”已在使用这个组合键，两条规则只有一条能生效"));

  // Another program holds ctrl+alt+j: the recorder tries it, says so, and leaves it free again.
  trigger::headless::SetHotkeyTakenElsewhere(trigger::kModCtrl | trigger::kModAlt, 'J', true);
  h.ClickRecorder();
  h.Chord({.ctrl = true, .alt = true}, 'J');
  trigger::headless::SetHotkeyTakenElsewhere(trigger::kModCtrl | trigger::kModAlt, 'J', false);
  EXPECT_EQ(value(), "ctrl+alt+j");
  EXPECT_TRUE(h.win.ui().Find("其他程序正在使用这个组合键，保存后本规则不会触发；请换一个"));
  EXPECT_FALSE(trigger::headless::IsHotkeyRegistered(trigger::kModCtrl | trigger::kModAlt, 'J'));
  // A free one: the warning goes, and the probe left nothing registered.
  h.ClickRecorder();
  h.Chord({.ctrl = true, .alt = true}, 'U');
  EXPECT_EQ(value(), "ctrl+alt+u");
  EXPECT_FALSE(h.win.ui().Find("其他程序正在使用这个组合键，保存后本规则不会触发；请换一个"));
  EXPECT_FALSE(trigger::headless::IsHotkeyRegistered(trigger::kModCtrl | trigger::kModAlt, 'U'));

  // F1 has no name in the hotkey syntax: nothing recorded, the field says what it takes.
  h.ClickRecorder();
  h.Chord({.ctrl = true}, 0x70);
  EXPECT_EQ(value(), "ctrl+alt+u");
  EXPECT_TRUE(h.win.ui().Find("只能使用字母或数字键，可配合 ctrl、alt、shift、win"));

  // Moving the focus away stops recording.
  h.ClickRecorder();
  h.win.KeyDown(gui::Key::kTab);
  h.Frame();
  EXPECT_FALSE(h.Recorder()->active);

  h.ClickRecorder();
  h.win.PressCode(0x08);
  h.Frame();
  EXPECT_EQ(value(), "");
  EXPECT_EQ(shown(), "点击此处，然后按下组合键");
  EXPECT_TRUE(h.Disabled("保存"));
}

// A trigger the runtime could not start marks its rule, with the reason on its trigger card.
TEST(SettingsView, StartFailureMarksTheRule) {
  Harness h({Rule("a", "甲", true), HotkeyRule("b", "乙", "ctrl+alt+q")});
  h.state->TriggersFailed(
      {{"b", base::Error("register hotkey: Hot key is already registered.", &trigger::kHotkeyTaken)}});
  h.Frame();
  EXPECT_TRUE(Yellowish(h.BadgeTint(1)));
  EXPECT_FALSE(Yellowish(h.BadgeTint(0)));
  h.ClickListItem(1);
  EXPECT_TRUE(h.win.ui().Find("触发器未能启动：热键已被其他程序或规则占用"));
}

// The file's problem banner opens the file, and after a start that set it aside, the backup.
TEST(SettingsView, BannerButtonsOpenTheFileAndTheBackup) {
  Harness h({Rule("a", "甲", true)});
  h.state->ConfigProblem("config.json 第 3 行第 14 列：多余的逗号，仍在使用上次的规则");
  h.Frame();
  EXPECT_TRUE(h.win.ui().Find(
      "config.json 第 3 行第 14 列：多余的逗号，仍在使用上次的规则。请在配置文件中改正，改正前不能在此保存"));
  EXPECT_TRUE(h.Buttons("打开备份").empty());
  h.ClickOn("打开配置文件");
  EXPECT_EQ(h.opened, std::vector<std::string>{Harness::kConfigPath});

  const std::string backup = std::string(Harness::kConfigPath) + ".bak";
  Harness aside({Rule("a", "甲", true)});
  aside.state->ConfigSetAside(
      "config.json：此处不应出现「not」。原文件已另存为 config.json.bak，现使用默认规则", backup);
  aside.Frame();
  aside.ClickOn("打开备份");
  aside.ClickOn("打开配置文件");
  EXPECT_EQ(aside.opened, (std::vector<std::string>{backup, Harness::kConfigPath}));
}

// What a user meets on the activity page, in the order of one session: a rule that failed, one that ran,
// gestures that ran nothing, a configuration that could not be used.
void FillActivity(rule::ActivityLog& log, std::atomic<int>& minute) {
  using rule::ActivityLevel;
  const auto add = [&](ActivityLevel level, std::string text, std::vector<std::string> details = {},
                       bool open = false, int repeats = 1) {
    ++minute;
    rule::ActivityEntry e;
    e.level = level;
    e.text = std::move(text);
    e.details = std::move(details);
    e.open = open;
    for (int i = 0; i < repeats; ++i) {
      log.Add(e);
    }
  };
  add(ActivityLevel::kInfo, "已应用配置：5 条规则启用中，5 个触发器在运行");
  add(ActivityLevel::kError, "鼠标进入左下角 → 规则「左下角切换桌面」",
      {"启动程序：失败，找不到 C:\\Tools\\Switcher.exe", "切换虚拟桌面：完成"});
  add(ActivityLevel::kSuccess, "上边缘滚轮向上 → 规则「顶部滚轮调高音量」", {"音量增大：完成"}, false, 7);
  add(ActivityLevel::kInfo, "上边缘滚轮向上：规则「顶部滚轮调高音量」在冷却时间内，未执行", {}, false, 3);
  add(ActivityLevel::kWarning, "快捷键 Ctrl+Alt+D：规则「快捷键切换桌面」已停用，未执行");
  add(ActivityLevel::kWarning, "config.json 第 3 行第 14 列：多余的逗号，仍在使用上次的规则");
  add(ActivityLevel::kError,
      "触发器未能启动：屏幕边缘滚轮，规则「底部滚轮调节亮度」不会被触发：鼠标监听未能及时启动");
  add(ActivityLevel::kInfo, "下边缘滚轮向下 → 规则「底部滚轮调低亮度」", {"屏幕调暗：完成"}, true);
}

// A clock for the log that starts at 09:00 local time and moves a minute per entry.
std::function<base::TimePoint()> MorningClock(std::atomic<int>& minute) {
  const base::TimePoint now = base::Clock::now();
  const auto local = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count() +
                     base::LocalOffsetSeconds(now);
  const base::TimePoint nine =
      now - std::chrono::seconds(((local % 86400) + 86400) % 86400) + std::chrono::hours(9);
  return [&minute, nine] { return nine + std::chrono::minutes(minute.load()); };
}

// The page follows the log while it is shown, says so when there is nothing, and clears it.
TEST(SettingsView, ActivityPage) {
  rule::ActivityLog log;
  Harness h({Rule("a", "甲", true)}, 1, false, &log);
  h.ClickPage(kActivityPage);
  EXPECT_TRUE(h.win.ui().Find("还没有活动"));
  EXPECT_TRUE(h.Disabled("清空"));
  EXPECT_EQ(h.scroll.offset, 0);

  rule::ActivityEntry e;
  e.text = "快捷键 Ctrl+Alt+D：没有匹配的规则";
  log.Add(e);
  h.Frame();
  EXPECT_TRUE(h.win.ui().Find(e.text));
  EXPECT_FALSE(h.win.ui().Find("还没有活动"));
  log.Add(e);
  h.Frame();
  EXPECT_TRUE(h.win.ui().Find("×2"));

  h.ClickOn("清空");
  EXPECT_TRUE(h.win.ui().Find("还没有活动"));
  EXPECT_TRUE(log.Read().empty());
}

// The pictures people look at: the rule list, an edge-wheel editor with a validation message, a hotkey
// rule that cannot work beside one whose trigger did not start, the file-problem banner and the general
// page. With VANTREL_PICTURES set to a folder, every page in both themes at 100 % and 150 % is written
// there; otherwise only the light 100 % set is drawn and checked.
TEST(SettingsView, Pictures) {
  const char* env = std::getenv("VANTREL_PICTURES");
  const std::string dir = env != nullptr ? env : "settings-pictures";
  std::filesystem::create_directories(dir);
  const std::string edge = config::Default().rules[1].id;
  for (float scale : {1.0f, 1.5f}) {
    for (bool dark : {false, true}) {
      if (env == nullptr && (dark || scale > 1)) {
        continue;
      }
      const std::string suffix = std::string(dark ? "-dark" : "-light") + (scale > 1 ? "@1.5" : "@1.0");
      Harness h(config::Default().rules, scale, dark);
      ASSERT_TRUE(h.win.SavePng(base::JoinPath(dir, "rules") + suffix + ".png").ok());
      h.state->SelectRule(edge);
      h.state->draft->trigger_vals.at("threshold_px") = "1.5";
      h.state->Save();
      h.Frame();
      EXPECT_TRUE(
          h.win.ui().Find("规则“" + config::Default().rules[1].name + "”：触发阈值(像素)：必须是整数"));
      EXPECT_TRUE(h.win.ui().Find("必须是整数"));
      ASSERT_TRUE(h.win.SavePng(base::JoinPath(dir, "edge-error") + suffix + ".png").ok());
      // The pointer gestures' optional fields, filled in on a corner rule, and on the edge rule.
      Harness gates(config::Default().rules, scale, dark);
      gates.state->SelectRule(config::Default().rules[0].id);
      gates.Frame();
      gates.state->draft->trigger_vals.at("delay_ms") = "600";
      gates.state->draft->trigger_vals.at("ignore_when_button_down") = "true";
      gates.state->draft->trigger_vals.at("modifiers") = "ctrl+alt";
      gates.scroll.offset = 480;
      gates.Frame();
      for (const char* label :
           {"停留时间(毫秒)", "按住鼠标键时不触发", "只用屏幕真正的角", "需按住的修饰键"}) {
        EXPECT_TRUE(gates.win.ui().Find(label)) << label;
      }
      ASSERT_TRUE(gates.win.SavePng(base::JoinPath(dir, "corner-gates") + suffix + ".png").ok());
      gates.state->SelectRule(edge);
      gates.Frame();
      gates.scroll.offset = 480;
      gates.Frame();
      EXPECT_TRUE(gates.win.ui().Find("按住鼠标键时不响应"));
      ASSERT_TRUE(gates.win.SavePng(base::JoinPath(dir, "edge-gates") + suffix + ".png").ok());
      h.ClickPage(1);
      EXPECT_TRUE(h.win.ui().Find("调节提示条"));
      ASSERT_TRUE(h.win.SavePng(base::JoinPath(dir, "general") + suffix + ".png").ok());

      // A long rule name, shortened in the list and whole in the tooltip under the pointer.
      std::vector<config::Rule> named = config::Default().rules;
      named[0].name = "左下角切换虚拟桌面，并在切换之后打开任务视图和通知中心";
      Harness tip(named, scale, dark);
      for (const auto& e : tip.win.ui().Elements()) {
        if (e.kind == gui::ElementKind::kSideList) {
          tip.win.PointerMove({e.rect.x + 60, e.rect.y + 18});
        }
      }
      tip.Frame();
      EXPECT_TRUE(tip.win.ui().TooltipShown().has_value());
      ASSERT_TRUE(tip.win.SavePng(base::JoinPath(dir, "long-name") + suffix + ".png").ok());

      // The hotkey recorder while ctrl and alt are held, and after a combination another rule uses.
      Harness rec({HotkeyRule("a", "快捷键切换桌面", "ctrl+alt+d"), HotkeyRule("b", "静音", "ctrl+alt+m")},
                  scale, dark);
      rec.scroll.offset = 450;
      rec.Frame();
      rec.ClickRecorder();
      rec.win.PressCode(0x11, {.ctrl = true});
      rec.win.PressCode(0x12, {.ctrl = true, .alt = true});
      rec.Frame();
      EXPECT_EQ(rec.Recorder().value().text, "ctrl+alt+…");
      ASSERT_TRUE(rec.win.SavePng(base::JoinPath(dir, "hotkey-recording") + suffix + ".png").ok());
      rec.win.PressCode('M', {.ctrl = true, .alt = true});
      rec.Frame();
      EXPECT_TRUE(rec.win.ui().Find("规则“静音”已在使用这个组合键，两条规则只有一条能生效"));
      ASSERT_TRUE(rec.win.SavePng(base::JoinPath(dir, "hotkey-conflict") + suffix + ".png").ok());

      std::vector<config::Rule> rules = config::Default().rules;
      rules.insert(rules.begin(), HotkeyRule("vol", "音量加", "ctrl+alt+"));
      Harness bad(rules, scale, dark);
      bad.state->TriggersFailed({{rules[1].id, base::Error("register hotkey: Hot key is already registered.",
                                                           &trigger::kHotkeyTaken)}});
      bad.scroll.offset = 450;  // the hotkey field and its message in view
      bad.Frame();
      EXPECT_TRUE(bad.win.ui().Find("规则“音量加”：缺少按键"));
      ASSERT_TRUE(bad.win.SavePng(base::JoinPath(dir, "invalid-rule") + suffix + ".png").ok());
      bad.state->SelectRule(rules[1].id);
      bad.Frame();  // a new selection scrolls to the top
      bad.scroll.offset = 450;
      bad.Frame();
      EXPECT_TRUE(bad.win.ui().Find("触发器未能启动：热键已被其他程序或规则占用"));
      ASSERT_TRUE(bad.win.SavePng(base::JoinPath(dir, "start-failure") + suffix + ".png").ok());

      Harness banner(config::Default().rules, scale, dark);
      banner.state->ConfigSetAside(
          "config.json 第 1 行第 1 列：此处不应出现「not」。原文件已另存为 config.json.bak，现使用默认规则",
          std::string(Harness::kConfigPath) + ".bak");
      banner.Frame();
      EXPECT_TRUE(banner.win.ui().Find("打开备份"));
      ASSERT_TRUE(banner.win.SavePng(base::JoinPath(dir, "file-problem") + suffix + ".png").ok());

      std::atomic<int> minute{0};
      rule::ActivityLog log(rule::ActivityLog::kCapacity, MorningClock(minute));
      Harness a(config::Default().rules, scale, dark, &log);
      a.ClickPage(kActivityPage);
      ASSERT_TRUE(a.win.SavePng(base::JoinPath(dir, "activity-empty") + suffix + ".png").ok());
      FillActivity(log, minute);
      a.Frame();
      ASSERT_TRUE(a.win.SavePng(base::JoinPath(dir, "activity") + suffix + ".png").ok());
      // Newest first, every time in one column and every text in the next.
      const Rect newest = a.Box("09:08:00");
      const Rect oldest = a.Box("09:01:00");
      EXPECT_LT(newest.y, oldest.y);
      EXPECT_EQ(newest.x, oldest.x);
      const Rect failed = a.Box("鼠标进入左下角 → 规则「左下角切换桌面」");
      const Rect detail = a.Box("切换虚拟桌面：完成");
      EXPECT_EQ(failed.x, a.Box("已应用配置：5 条规则启用中，5 个触发器在运行").x);
      EXPECT_EQ(detail.x, failed.x);
      EXPECT_GT(failed.x, newest.right());
      EXPECT_TRUE(a.win.ui().Find("×7"));
      EXPECT_TRUE(a.win.ui().Find("执行中"));
    }
  }
}

}  // namespace
}  // namespace vantrel::settings
