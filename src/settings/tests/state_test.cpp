/*
 * Drives WindowState directly, without drawing a window or touching a disk: a Fixture supplies the
 * callbacks in Options and keeps what they read and write in plain fields. A test puts a config
 * into the fixture, opens a window over it, edits the public draft or the global choices as the
 * controls would, calls MarkDirty, and then checks the outcome of Save in the fixture. Outside
 * events, such as a changed or broken file or a trigger that did not start, are fed in through
 * ConfigApplied, ConfigProblem, ConfigSetAside and TriggersFailed. The expected status texts are
 * compared literally, so rewording a message means changing it here too.
 */
#include "settings/state.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/config.h"
#include "platform/mouse_hook.h"
#include "settings/tests/kinds.h"
#include "trigger/hotkey.h"

namespace vantrel::settings {
namespace {

// Starts from the first default rule so that a test rule is valid apart from what the test breaks
// on purpose. The defaults must hold at least one rule, as front() on an empty list is undefined.
// Rules made here share one name and differ in id alone.
config::Rule MakeRule(const std::string& id) {
  config::Rule r = config::Default().rules.front();
  r.id = id;
  return r;
}

// A window over an in-memory "file".
struct Fixture {
  // What load returns and a successful save replaces; no value stands for a file that gave no
  // config.
  std::optional<config::Config> file;
  std::optional<base::Error> load_error;
  // While set, save returns this before it counts or stores anything, so `saves` and `file`
  // reflect successful saves alone.
  std::optional<base::Error> save_error;
  int saves = 0;
  // A copy of each config passed to on_saved, in order of arrival.
  std::vector<config::Config> applied;
  bool savable = true;
  bool autostart = false;
  std::optional<base::Error> autostart_error;

  // The callbacks capture `this`, so the fixture must outlive the windows opened on it. Assigning
  // `fx_ = Fixture{}` resets the values in place and keeps those pointers good.
  Options Opts() {
    Options o;
    o.kinds = testkinds::Kinds();
    // Reads the fields at the time of the call, so a test can change them and call Reload to see
    // the new content.
    o.load = [this] { return LoadOutcome{file, load_error, savable}; };
    o.save = [this](const config::Config& c) -> base::Status {
      if (save_error) {
        return *save_error;
      }
      ++saves;
      file = c;
      return {};
    };
    o.auto_start = [this] { return autostart; };
    o.set_auto_start = [this](bool on) -> base::Status {
      if (autostart_error) {
        return *autostart_error;
      }
      autostart = on;
      return {};
    };
    o.on_saved = [this](const config::Config& c) { applied.push_back(c); };
    auto [logger, sink] = base::NewMemoryLogger();
    o.logger = logger;
    return o;
  }
};

class StateTest : public ::testing::Test {
 protected:
  // The file is stored before Reload, which loads it and selects the first rule; with no ids there
  // is no selection and no draft. A second call on the same fixture replaces the file under the
  // earlier window and leaves `saves` as it was.
  WindowState Open(const std::vector<std::string>& ids) {
    config::Config c = config::Default();
    c.rules.clear();
    for (const std::string& id : ids) {
      c.rules.push_back(MakeRule(id));
    }
    fx_.file = c;
    WindowState w(fx_.Opts());
    w.Reload();
    return w;
  }

  Fixture fx_;
};

TEST_F(StateTest, FreeIdsAndNewRules) {
  WindowState w = Open({});
  EXPECT_FALSE(w.draft.has_value());
  w.AddRule();
  EXPECT_EQ(w.sel, "rule-1");
  EXPECT_TRUE(w.dirty());
  EXPECT_EQ(w.status(), "已新建规则，保存后生效");
  // The new rule is in the working copy at once, before any save.
  const config::Rule& r = w.cfg.rules.back();
  EXPECT_EQ(r.trigger.params, testkinds::Kinds().triggers->DefaultParams("mouse_corner"));
  EXPECT_EQ(r.actions.at(0).params.at("mode"), "alternate");

  // The lowest free number is taken, not one past the highest: with 1 and 3 in use the answer is
  // 2, not 4.
  WindowState gap = Open({"rule-1", "rule-3"});
  EXPECT_EQ(gap.NextRuleID(), "rule-2");
}

TEST_F(StateTest, DeletingSelectsTheNeighbour) {
  struct Case {
    std::vector<std::string> ids;
    std::string selected;
    std::string want;  // selection afterwards
  };
  // The rule that moves into the freed place is selected, or the new last one if there is none.
  // Deleting b from a, b, c leaves c at index 1, so c is picked; deleting c leaves nothing at
  // index 2, so b is. An empty `want` means no selection and therefore no draft.
  const Case cases[] = {
      {{"a", "b", "c"}, "c", "b"},
      {{"a", "b", "c"}, "b", "c"},
      {{"a"}, "a", ""},
  };
  for (const Case& c : cases) {
    WindowState w = Open(c.ids);
    w.SelectRule(c.selected);
    w.DeleteRule();
    EXPECT_EQ(w.sel, c.want);
    EXPECT_EQ(w.draft.has_value(), !c.want.empty());
    EXPECT_EQ(w.status(), "已删除规则，保存后生效");
  }
}

TEST_F(StateTest, FaultyDraftBlocksSwitchAddAndSave) {
  WindowState w = Open({"a", "b"});
  // Written to the draft without MarkDirty: switching checks the draft's own text, so the fault is
  // found even though no edit was announced.
  w.draft->priority = "abc";
  w.SelectRule("b");
  EXPECT_EQ(w.sel, "a");
  EXPECT_EQ(w.status(), "当前规则有错误，未切换：优先级 必须是整数：\"abc\"");
  EXPECT_EQ(w.status_kind(), StatusKind::kError);
  w.MarkDirty();  // an error stays visible through further edits
  EXPECT_EQ(w.status_kind(), StatusKind::kError);
  w.AddRule();
  EXPECT_EQ(w.status(), "当前规则有错误，无法新建：优先级 必须是整数：\"abc\"");
  w.Save();
  EXPECT_EQ(fx_.saves, 0);
  // The blocker names the rule by its display name, not its id.
  EXPECT_EQ(w.SaveBlocker(), "规则“" + w.cfg.rules[0].name + "”：优先级 必须是整数：\"abc\"");
}

TEST_F(StateTest, SaveWritesGlobalChoicesAndReportsProblems) {
  WindowState w = Open({"a", "b"});
  // The choices hold the texts shown to the user; Save turns them into the stored words, here
  // "dark" and "left".
  w.theme_choice = "深色";
  w.osd_position = "左侧";
  // Halves round up: 12.5 must give 13, where truncation or rounding to the even neighbour would
  // give 12. The 13.5 further down must give 14.
  w.osd_margin = 12.5;
  w.MarkDirty();
  w.Save();
  ASSERT_EQ(fx_.saves, 1);
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(fx_.file->global.theme, "dark");
  EXPECT_EQ(fx_.file->global.osd.position, "left");
  EXPECT_EQ(fx_.file->global.osd.margin, 13);
  ASSERT_EQ(fx_.applied.size(), 1u);

  // The runtime's copy is its own.
  w.cfg.rules.clear();
  EXPECT_EQ(fx_.applied[0].rules.size(), 2u);

  w.osd_margin = 13.5;
  w.theme_choice = "跟随系统";
  // No MarkDirty comes first; Save writes even so.
  w.Save();
  EXPECT_EQ(fx_.file->global.osd.margin, 14);
  EXPECT_EQ(fx_.file->global.theme, "system");
  EXPECT_EQ(w.status(), "已保存");
  EXPECT_EQ(w.status_kind(), StatusKind::kSuccess);

  // A global setting the controls let through is written and reported; only rules are refused.
  w.osd_margin = 5000;
  w.MarkDirty();
  w.Save();
  EXPECT_EQ(fx_.file->global.osd.margin, 5000);
  EXPECT_EQ(w.status(), "已保存；1 条规则存在问题、暂不生效：提示条边距 5000 超出范围（0–1000）");

  fx_.save_error = base::Error("disk full");
  w.MarkDirty();
  w.Save();
  EXPECT_EQ(w.status(), "保存失败：disk full");
  // A failed save keeps the edits pending, so the user can try again.
  EXPECT_TRUE(w.dirty());
}

TEST_F(StateTest, ProblemTexts) {
  WindowState w = Open({});
  // ValidateConfig judges the config it is given, so the window itself can stay empty.
  config::Config c = config::Default();
  c.rules.clear();
  config::Rule empty_id = MakeRule("");
  config::Rule bad = MakeRule("x");
  bad.trigger.type = "mouse_corner";
  bad.trigger.params = {{"threshold_px", "far"}};
  bad.actions.push_back({"nope", {}});
  config::Rule unknown = MakeRule("y");
  unknown.trigger.type = "telepathy";
  c.rules = {empty_id, bad, MakeRule("x"), unknown};
  const std::vector<std::string> got = w.ValidateConfig(c);
  // Four rules give five problems, in rule order: one for the empty id, two for the first "x" (its
  // trigger parameter and its added action), one for the second "x" as the repeat, one for "y". A
  // rule without an id is named by its position, counted from 1.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "第 1 条规则：ID 不能为空");
  // rfind with position 0 tests for a prefix; the detail after it is left open and printed on
  // failure.
  EXPECT_EQ(got[1].rfind("规则 \"x\"：触发器参数：", 0), 0u) << got[1];
  EXPECT_EQ(got[2], "规则 \"x\"：动作：unknown action type \"nope\"");
  EXPECT_EQ(got[3], "规则 \"x\"：ID 重复");
  EXPECT_EQ(got[4], "规则 \"y\"：未知触发器 \"telepathy\"");
}

// Saving a global setting leaves every rule as it is in the file, conditions and all.
TEST_F(StateTest, SaveChangesOnlyWhatWasEdited) {
  WindowState w = Open({"a"});
  config::Config stored = *fx_.file;
  stored.rules[0].conditions.push_back({"when", config::Nullable<config::Params>({{"k", 1.5}}, true)});
  // A parameter under a made-up name must survive the save, as must the empty `fullscreen` below;
  // rebuilding the rule from the editor's fields could lose either.
  stored.rules[0].trigger.params["unknown"] = "kept";
  stored.rules[0].fullscreen = "";
  // `stored` stays behind as the reference, since the save replaces fx_.file.
  fx_.file = stored;
  w.Reload();
  w.theme_choice = "浅色";
  w.MarkDirty();
  w.Save();
  EXPECT_EQ(fx_.file->rules, stored.rules);
}

TEST_F(StateTest, NoSaveOverAFileThatCouldNotBeRead) {
  WindowState w = Open({"a"});
  // With an error and no config, the window falls back to the defaults. In the next test the load
  // reports an error along with a config, and that config is shown instead.
  fx_.file.reset();
  fx_.load_error = base::Error("config corrupted");
  w.Reload();
  EXPECT_FALSE(w.CanSave());
  EXPECT_EQ(w.cfg, config::Default());
  EXPECT_EQ(w.status_kind(), StatusKind::kError);
  w.MarkDirty();
  w.Save();
  EXPECT_EQ(fx_.saves, 0);
  EXPECT_FALSE(fx_.file.has_value());
}

// The file holds text the program cannot use: the window shows the rules in use and never saves over
// that text, whether it learns of the problem while open or when it loads, until a readable version has
// been applied.
TEST_F(StateTest, NoSaveOverAFileTheUserIsMending) {
  const std::string told = "config.json 第 3 行第 14 列：多余的逗号，仍在使用上次的规则";
  for (const bool at_load : {false, true}) {
    SCOPED_TRACE(at_load ? "at load" : "while open");
    WindowState w = Open({"a"});
    const config::Config in_use = w.cfg;
    if (at_load) {
      // `file` still holds the rules in use, so this load returns a config, an error and savable
      // == false together.
      fx_.load_error = base::Error(told);
      fx_.savable = false;
      w.Reload();
    } else {
      w.ConfigProblem(told);
    }
    EXPECT_EQ(w.cfg, in_use);
    EXPECT_FALSE(w.CanSave());
    ASSERT_TRUE(w.banner().has_value());
    EXPECT_EQ(w.banner()->text, told + "。请在配置文件中改正，改正前不能在此保存");
    EXPECT_EQ(w.banner()->backup, "");
    // A valid edit, so the refused save is due to the file's state and not to a faulty rule.
    w.draft->name = "mine";
    w.MarkDirty();
    w.Save();
    EXPECT_EQ(fx_.saves, 0);

    // The mended file comes back through the runtime, even one equal to what the window shows.
    w.ConfigApplied(in_use);
    EXPECT_TRUE(w.CanSave());
    EXPECT_FALSE(w.banner().has_value());
    EXPECT_NE(w.status_kind(), StatusKind::kError);
    // One call is enough despite the pending edit, because the applied config equals the one the
    // window loaded. In ChangesFromOutside it differs, and the first Save merely asks.
    w.Save();
    EXPECT_EQ(fx_.saves, 1);
    // Clears the save count and the load fields so that the next pass starts from zero.
    fx_ = Fixture{};
  }
}

TEST_F(StateTest, ChangesFromOutside) {
  WindowState w = Open({"a", "b"});
  w.SelectRule("b");
  // Our own save coming back through the watcher changes nothing.
  w.MarkDirty();
  w.Save();
  // The fixture's file is now exactly what was saved, as the watcher would report it.
  w.ConfigApplied(*fx_.file);
  EXPECT_EQ(w.status(), "已保存");

  // A clean window follows the file and keeps its place.
  config::Config outside = *fx_.file;
  // Flipped rather than set, so the config differs whatever the default is.
  outside.global.enabled = !outside.global.enabled;
  w.ConfigApplied(outside);
  EXPECT_EQ(w.cfg, outside);
  EXPECT_EQ(w.sel, "b");

  // With edits pending, the change is reported and the first save only asks.
  w.draft->name = "mine";
  w.MarkDirty();
  outside.global.notify = !outside.global.notify;
  w.ConfigApplied(outside);
  EXPECT_EQ(w.status_kind(), StatusKind::kError);
  EXPECT_EQ(w.draft->name, "mine");
  const int before = fx_.saves;
  w.Save();
  EXPECT_EQ(fx_.saves, before);
  // The second call goes ahead and writes the window's version, with the user's name for rule "b".
  w.Save();
  EXPECT_EQ(fx_.saves, before + 1);
  EXPECT_EQ(fx_.file->rules[1].name, "mine");
}

TEST_F(StateTest, ClosingWithEditsAsks) {
  WindowState w = Open({"a"});
  EXPECT_FALSE(w.CloseNeedsQuestion());
  w.draft->name = "edited";
  w.MarkDirty();
  ASSERT_TRUE(w.CloseNeedsQuestion());
  // False means the window stays open, true that it may close; kSave has written the draft by the
  // time it returns.
  EXPECT_FALSE(w.ResolveClose(CloseChoice::kCancel));
  EXPECT_EQ(fx_.saves, 0);
  EXPECT_TRUE(w.ResolveClose(CloseChoice::kSave));
  EXPECT_EQ(fx_.file->rules[0].name, "edited");
}

TEST_F(StateTest, StartAtLoginFailureUndoesTheSwitch) {
  WindowState w = Open({"a"});
  // The switch changes the field first and ToggleAutoStart then carries it out. It takes effect at
  // once, outside the config, so nothing becomes dirty. On failure the field returns to its
  // earlier value, here true.
  w.auto_start = true;
  w.ToggleAutoStart();
  EXPECT_EQ(w.status(), "已启用开机自启");
  EXPECT_FALSE(w.dirty());
  fx_.autostart_error = base::Error("access denied");
  w.auto_start = false;
  w.ToggleAutoStart();
  EXPECT_TRUE(w.auto_start);
  EXPECT_EQ(w.status(), "设置开机自启失败：access denied");
}

TEST_F(StateTest, DuplicateAndMove) {
  WindowState w = Open({"a", "b"});
  // Copies the selected "a" to the place right after it, under the first free id, and selects the
  // copy: a, rule-1, b. Moving it up gives rule-1, a, b; a further move up changes nothing.
  w.DuplicateRule();
  ASSERT_EQ(w.cfg.rules.size(), 3u);
  EXPECT_EQ(w.cfg.rules[1].id, "rule-1");
  EXPECT_EQ(w.sel, "rule-1");
  w.MoveRule(-1);
  EXPECT_EQ(w.cfg.rules[0].id, "rule-1");
  w.MoveRule(-1);  // already first
  EXPECT_EQ(w.cfg.rules[0].id, "rule-1");
  // Returns to the rules last loaded, which drops both the copy and the move.
  w.Revert();
  EXPECT_EQ(w.cfg.rules.size(), 2u);
  EXPECT_FALSE(w.dirty());
}

// While a rule cannot work, save writes nothing and the window says which rule and why, next to the
// field and in one line; the same rule saves once mended.
TEST_F(StateTest, SaveRefusedWhileARuleCannotWork) {
  struct Case {
    const char* what;
    std::function<void(RuleDraft&)> edit;
    // Where the message belongs: "trigger." plus the parameter, or "action.", the index from 0 and
    // the parameter. The text for the user counts from 1, so "action.1.steps" reads as 动作 2.
    std::string field;
    std::string text;     // next to the field
    // Adds the field's label where the message alone would not tell which field is meant, and the
    // number of problems when there is more than one.
    std::string blocker;  // after the rule's name
  };
  const Case cases[] = {
      {"hotkey without its key",
       [](RuleDraft& d) {
         d.SetTriggerType("hotkey");
         d.trigger_vals["hotkey"] = "ctrl+alt+";
       },
       "trigger.hotkey", "缺少按键", "缺少按键"},
      {"modifiers only",
       [](RuleDraft& d) {
         d.SetTriggerType("hotkey");
         d.trigger_vals["hotkey"] = "ctrl+alt";
       },
       "trigger.hotkey", "缺少按键", "缺少按键"},
      {"unknown key name",
       [](RuleDraft& d) {
         d.SetTriggerType("hotkey");
         d.trigger_vals["hotkey"] = "ctrl+space";
       },
       "trigger.hotkey", "不支持按键“space”，按键只能是一个字母或数字",
       "不支持按键“space”，按键只能是一个字母或数字"},
      {"no actions", [](RuleDraft& d) { d.actions.clear(); }, "actions", "至少需要一个动作",
       "至少需要一个动作"},
      {"threshold not a number", [](RuleDraft& d) { d.trigger_vals["threshold_px"] = "far"; },
       "trigger.threshold_px", "必须是整数", "触发阈值(像素)：必须是整数"},
      {"action step not a number",
       [](RuleDraft& d) {
         // The rule from MakeRule already has one action, so the new one lands at index 1.
         d.actions.push_back(NewActionDraft("volume_up", testkinds::Kinds())),
             d.actions[1].vals["steps"] = "x";
       },
       "action.1.steps", "必须是整数", "动作 2（音量增加）：步长：必须是整数"},
      {"two problems",
       [](RuleDraft& d) {
         // Parses as an integer but is below zero. It is reported ahead of the missing actions,
         // and the blocker shows the first problem with the total of 2.
         d.priority = "-1";
         d.actions.clear();
       },
       "priority", "优先级 不能为负数", "优先级 不能为负数（共 2 处问题）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx_ = Fixture{};
    WindowState w = Open({"a", "b"});
    // Not saved yet, but the blocker must already quote this new name.
    w.draft->name = "音量加";
    c.edit(*w.draft);
    w.MarkDirty();
    EXPECT_EQ(w.SaveBlocker(), "规则“音量加”：" + c.blocker);
    ASSERT_FALSE(w.ProblemsOf("a").empty());
    EXPECT_EQ(w.ProblemsOf("a").front().field, c.field);
    EXPECT_EQ(w.ProblemsOf("a").front().text, c.text);
    EXPECT_TRUE(w.ProblemsOf("b").empty());
    w.Save();
    EXPECT_EQ(fx_.saves, 0);
    EXPECT_TRUE(w.dirty());
  }

  // Mended, the same rule saves.
  WindowState w = Open({"a"});
  w.draft->SetTriggerType("hotkey");
  w.draft->trigger_vals["hotkey"] = "ctrl+alt+";
  w.MarkDirty();
  ASSERT_FALSE(w.SaveBlocker().empty());
  w.draft->trigger_vals["hotkey"] = "ctrl+alt+v";
  w.MarkDirty();
  EXPECT_EQ(w.SaveBlocker(), "");
  w.Save();
  ASSERT_EQ(fx_.saves, 1);
  EXPECT_EQ(fx_.file->rules[0].trigger.params.at("hotkey"), "ctrl+alt+v");
  EXPECT_EQ(w.status(), "已保存");
}

// A file that holds a rule that cannot work, met at opening or applied from outside: that rule is marked
// with its message, nothing says "已保存", and the user can mend it here and save.
TEST_F(StateTest, InvalidRuleFromTheFileIsMarkedAndCanBeMended) {
  config::Config bad = config::Default();
  bad.rules.clear();
  bad.rules.push_back(MakeRule("good"));
  config::Rule key = MakeRule("key");
  key.name = "音量加";
  key.trigger.type = "hotkey";
  // "f1" is two characters long and so no valid key, while the "ctrl+f" used for mending below is.
  key.trigger.params = {{"hotkey", "ctrl+f1"}};
  bad.rules.push_back(key);
  const std::string want = "规则“音量加”：不支持按键“f1”，按键只能是一个字母或数字";
  for (const bool at_open : {true, false}) {
    SCOPED_TRACE(at_open ? "at open" : "applied from outside");
    fx_ = Fixture{};
    WindowState w = Open({"good"});
    if (at_open) {
      fx_.file = bad;
      w.Reload();
    } else {
      // Saves first so that the status is a success; the later check then proves that applying the
      // bad file took that message away.
      w.MarkDirty();
      w.Save();
      ASSERT_EQ(w.status_kind(), StatusKind::kSuccess);
      w.ConfigApplied(bad);
    }
    EXPECT_EQ(w.SaveBlocker(), want);
    EXPECT_TRUE(w.ProblemsOf("good").empty());
    ASSERT_EQ(w.ProblemsOf("key").size(), 1u);
    EXPECT_EQ(w.ProblemsOf("key")[0].field, "trigger.hotkey");
    EXPECT_NE(w.status_kind(), StatusKind::kSuccess);

    w.SelectRule("key");
    w.draft->trigger_vals["hotkey"] = "ctrl+f";
    w.MarkDirty();
    EXPECT_EQ(w.SaveBlocker(), "");
    // The count differs between the passes: 0 when met at opening, 1 after the save in the other
    // branch.
    const int before = fx_.saves;
    w.Save();
    ASSERT_EQ(fx_.saves, before + 1);
    EXPECT_EQ(fx_.file->rules[1].trigger.params.at("hotkey"), "ctrl+f");
  }
}

// What only a file can hold: ids that are empty or repeated, kinds nobody registered.
TEST_F(StateTest, ProblemsOnlyAFileCanHold) {
  config::Config c = config::Default();
  config::Rule unknown = MakeRule("x");
  unknown.trigger.type = "telepathy";
  config::Rule odd_action = MakeRule("y");
  odd_action.actions.push_back({"nope", {}});
  c.rules = {{MakeRule(""), unknown, MakeRule("x"), odd_action}, true};
  fx_.file = c;
  WindowState w(fx_.Opts());
  w.Reload();
  struct Want {
    std::string id;
    std::vector<std::string> fields;
    std::string first;
  };
  const Want wants[] = {
      {"", {"id"}, "规则 ID 不能为空"},
      {"x", {"trigger", "id"}, "未知的触发器类型“telepathy”"},
      {"y", {"action.1"}, "未知的动作类型“nope”"},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE(want.id);
    std::vector<std::string> fields;
    for (const RuleProblem& p : w.ProblemsOf(want.id)) {
      fields.push_back(p.field);
    }
    EXPECT_EQ(fields, want.fields);
    ASSERT_FALSE(w.ProblemsOf(want.id).empty());
    EXPECT_EQ(w.ProblemsOf(want.id).front().text, want.first);
  }
  EXPECT_EQ(w.ProblemsOf("x").back().text, "规则 ID 与前面的规则重复");
  EXPECT_EQ(w.SaveBlocker(), "规则“" + c.rules[0].name + "”：规则 ID 不能为空（共 4 处问题）");
}

// Rules whose trigger the runtime could not start are marked with the reason; they do not stop a save.
TEST_F(StateTest, TriggerStartFailuresAreMarked) {
  WindowState w = Open({"a", "b"});
  // The second argument of an error marks its cause, and the known causes get their own text. An
  // error without one gets the general text that points to the log.
  w.TriggersFailed(
      {{"a", base::Error("register hotkey: Hot key is already registered.", &trigger::kHotkeyTaken)},
       {"b", base::Error("mouse hook install timeout", &platform::kHookInstallTimeout)}});
  EXPECT_EQ(w.StartFailureOf("a"), "热键已被其他程序或规则占用");
  EXPECT_EQ(w.StartFailureOf("b"), "鼠标监听未能及时启动");
  // Each report replaces the previous one, so "a", absent here, loses its mark.
  w.TriggersFailed({{"b", base::Error("no hook today")}});
  EXPECT_EQ(w.StartFailureOf("a"), "");
  EXPECT_EQ(w.StartFailureOf("b"), "未能启动（详见日志）");
  EXPECT_EQ(w.SaveBlocker(), "");
  w.MarkDirty();
  w.Save();
  EXPECT_EQ(fx_.saves, 1);
}

// The banner of a file the start set aside offers the file and its backup, stays across openings of the
// window, and goes once the user has saved or the file has changed from outside.
TEST_F(StateTest, SetAsideBannerOpensTheFileAndTheBackup) {
  std::vector<std::string> opened;
  for (const bool by_save : {true, false}) {
    SCOPED_TRACE(by_save ? "saved" : "changed outside");
    fx_.file = config::Default();
    Options o = fx_.Opts();
    o.config_path = "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json";
    o.open_path = [&opened](const std::string& path) { opened.push_back(path); };
    WindowState w(o);
    // Called before Reload, so the banner has to survive the loading that an opening window does.
    w.ConfigSetAside(
        "config.json 第 1 行第 1 列：此处不应出现「not」。原文件已另存为 config.json.bak，现使用默认规则",
        "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json.bak");
    w.Reload();
    ASSERT_TRUE(w.banner().has_value());
    EXPECT_EQ(w.banner()->backup, "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json.bak");
    opened.clear();
    w.OpenConfigFile();
    w.OpenBackup();
    EXPECT_EQ(opened, (std::vector<std::string>{o.config_path, w.banner()->backup}));
    // Unlike after ConfigProblem, saving stays possible: the banner says the original text was
    // kept as the backup.
    EXPECT_TRUE(w.CanSave());
    if (by_save) {
      w.MarkDirty();
      w.Save();
    } else {
      config::Config outside = w.cfg;
      outside.global.notify = !outside.global.notify;
      w.ConfigApplied(outside);
    }
    EXPECT_FALSE(w.banner().has_value());
  }
}

}  // namespace
}  // namespace vantrel::settings
