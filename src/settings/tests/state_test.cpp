#include "settings/state.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/config.h"
#include "platform/mouse_hook.h"
#include "settings/tests/kinds.h"
#include "trigger/hotkey.h"

namespace vantrel::settings {
namespace {

config::Rule MakeRule(const std::string& id) {
  config::Rule r = config::Default().Rules.front();
  r.ID = id;
  return r;
}

// A window over an in-memory "file".
struct Fixture {
  std::optional<config::Config> file;
  std::optional<base::Error> load_error;
  std::optional<base::Error> save_error;
  int saves = 0;
  std::vector<config::Config> applied;
  bool savable = true;
  bool autostart = false;
  std::optional<base::Error> autostart_error;

  Options Opts() {
    Options o;
    o.Kinds = testkinds::Kinds();
    o.Load = [this] { return LoadOutcome{file, load_error, savable}; };
    o.Save = [this](const config::Config& c) -> base::Status {
      if (save_error) {
        return *save_error;
      }
      ++saves;
      file = c;
      return {};
    };
    o.AutoStart = [this] { return autostart; };
    o.SetAutoStart = [this](bool on) -> base::Status {
      if (autostart_error) {
        return *autostart_error;
      }
      autostart = on;
      return {};
    };
    o.OnSaved = [this](const config::Config& c) { applied.push_back(c); };
    auto [logger, sink] = base::NewMemoryLogger();
    o.Logger = logger;
    return o;
  }
};

class StateTest : public ::testing::Test {
 protected:
  WindowState Open(const std::vector<std::string>& ids) {
    config::Config c = config::Default();
    c.Rules.clear();
    for (const std::string& id : ids) {
      c.Rules.push_back(MakeRule(id));
    }
    fx.file = c;
    WindowState w(fx.Opts());
    w.reload();
    return w;
  }

  Fixture fx;
};

TEST_F(StateTest, FreeIdsAndNewRules) {
  WindowState w = Open({});
  EXPECT_FALSE(w.draft.has_value());
  w.addRule();
  EXPECT_EQ(w.sel, "rule-1");
  EXPECT_TRUE(w.dirty());
  EXPECT_EQ(w.status(), "已新建规则，保存后生效");
  const config::Rule& r = w.cfg.Rules.back();
  EXPECT_EQ(r.Trigger.Params, testkinds::Kinds().triggers->DefaultParams("mouse_corner"));
  EXPECT_EQ(r.Actions.at(0).Params.at("mode"), "alternate");

  WindowState gap = Open({"rule-1", "rule-3"});
  EXPECT_EQ(gap.nextRuleID(), "rule-2");
}

TEST_F(StateTest, DeletingSelectsTheNeighbour) {
  struct Case {
    std::vector<std::string> ids;
    std::string selected;
    std::string want;  // selection afterwards
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "c", "b"},
      {{"a", "b", "c"}, "b", "c"},
      {{"a"}, "a", ""},
  };
  for (const Case& c : cases) {
    WindowState w = Open(c.ids);
    w.selectRule(c.selected);
    w.deleteRule();
    EXPECT_EQ(w.sel, c.want);
    EXPECT_EQ(w.draft.has_value(), !c.want.empty());
    EXPECT_EQ(w.status(), "已删除规则，保存后生效");
  }
}

TEST_F(StateTest, FaultyDraftBlocksSwitchAddAndSave) {
  WindowState w = Open({"a", "b"});
  w.draft->Priority = "abc";
  w.selectRule("b");
  EXPECT_EQ(w.sel, "a");
  EXPECT_EQ(w.status(), "当前规则有错误，未切换：优先级 必须是整数：\"abc\"");
  EXPECT_EQ(w.statusKind(), StatusKind::kError);
  w.markDirty();  // an error stays visible through further edits
  EXPECT_EQ(w.statusKind(), StatusKind::kError);
  w.addRule();
  EXPECT_EQ(w.status(), "当前规则有错误，无法新建：优先级 必须是整数：\"abc\"");
  w.save();
  EXPECT_EQ(fx.saves, 0);
  EXPECT_EQ(w.saveBlocker(), "规则“" + w.cfg.Rules[0].Name + "”：优先级 必须是整数：\"abc\"");
}

TEST_F(StateTest, SaveWritesGlobalChoicesAndReportsProblems) {
  WindowState w = Open({"a", "b"});
  w.themeChoice = "深色";
  w.osdPosition = "左侧";
  w.osdMargin = 12.5;
  w.markDirty();
  w.save();
  ASSERT_EQ(fx.saves, 1);
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(fx.file->Global.Theme, "dark");
  EXPECT_EQ(fx.file->Global.OSD.Position, "left");
  EXPECT_EQ(fx.file->Global.OSD.Margin, 13);
  ASSERT_EQ(fx.applied.size(), 1u);

  // The runtime's copy is its own.
  w.cfg.Rules.clear();
  EXPECT_EQ(fx.applied[0].Rules.size(), 2u);

  w.osdMargin = 13.5;
  w.themeChoice = "跟随系统";
  w.save();
  EXPECT_EQ(fx.file->Global.OSD.Margin, 14);
  EXPECT_EQ(fx.file->Global.Theme, "system");
  EXPECT_EQ(w.status(), "已保存");
  EXPECT_EQ(w.statusKind(), StatusKind::kSuccess);

  // A global setting the controls let through is written and reported; only rules are refused.
  w.osdMargin = 5000;
  w.markDirty();
  w.save();
  EXPECT_EQ(fx.file->Global.OSD.Margin, 5000);
  EXPECT_EQ(w.status(), "已保存；1 条规则存在问题、暂不生效：提示条边距 5000 超出范围（0–1000）");

  fx.save_error = base::Error("disk full");
  w.markDirty();
  w.save();
  EXPECT_EQ(w.status(), "保存失败：disk full");
  EXPECT_TRUE(w.dirty());
}

TEST_F(StateTest, ProblemTexts) {
  WindowState w = Open({});
  config::Config c = config::Default();
  c.Rules.clear();
  config::Rule empty_id = MakeRule("");
  config::Rule bad = MakeRule("x");
  bad.Trigger.Type = "mouse_corner";
  bad.Trigger.Params = {{"threshold_px", "far"}};
  bad.Actions.push_back({"nope", {}});
  config::Rule unknown = MakeRule("y");
  unknown.Trigger.Type = "telepathy";
  c.Rules = {empty_id, bad, MakeRule("x"), unknown};
  const std::vector<std::string> got = w.validateConfig(c);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "第 1 条规则：ID 不能为空");
  EXPECT_EQ(got[1].rfind("规则 \"x\"：触发器参数：", 0), 0u) << got[1];
  EXPECT_EQ(got[2], "规则 \"x\"：动作：unknown action type \"nope\"");
  EXPECT_EQ(got[3], "规则 \"x\"：ID 重复");
  EXPECT_EQ(got[4], "规则 \"y\"：未知触发器 \"telepathy\"");
}

// Saving a global setting leaves every rule as it is in the file, conditions and all.
TEST_F(StateTest, SaveChangesOnlyWhatWasEdited) {
  WindowState w = Open({"a"});
  config::Config stored = *fx.file;
  stored.Rules[0].Conditions.push_back({"when", config::Nullable<config::Params>({{"k", 1.5}}, true)});
  stored.Rules[0].Trigger.Params["unknown"] = "kept";
  stored.Rules[0].Fullscreen = "";
  fx.file = stored;
  w.reload();
  w.themeChoice = "浅色";
  w.markDirty();
  w.save();
  EXPECT_EQ(fx.file->Rules, stored.Rules);
}

TEST_F(StateTest, NoSaveOverAFileThatCouldNotBeRead) {
  WindowState w = Open({"a"});
  fx.file.reset();
  fx.load_error = base::Error("config corrupted");
  w.reload();
  EXPECT_FALSE(w.canSave());
  EXPECT_EQ(w.cfg, config::Default());
  EXPECT_EQ(w.statusKind(), StatusKind::kError);
  w.markDirty();
  w.save();
  EXPECT_EQ(fx.saves, 0);
  EXPECT_FALSE(fx.file.has_value());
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
      fx.load_error = base::Error(told);
      fx.savable = false;
      w.reload();
    } else {
      w.configProblem(told);
    }
    EXPECT_EQ(w.cfg, in_use);
    EXPECT_FALSE(w.canSave());
    ASSERT_TRUE(w.banner().has_value());
    EXPECT_EQ(w.banner()->text, told + "。请在配置文件中改正，改正前不能在此保存");
    EXPECT_EQ(w.banner()->backup, "");
    w.draft->Name = "mine";
    w.markDirty();
    w.save();
    EXPECT_EQ(fx.saves, 0);

    // The mended file comes back through the runtime, even one equal to what the window shows.
    w.configApplied(in_use);
    EXPECT_TRUE(w.canSave());
    EXPECT_FALSE(w.banner().has_value());
    EXPECT_NE(w.statusKind(), StatusKind::kError);
    w.save();
    EXPECT_EQ(fx.saves, 1);
    fx = Fixture{};
  }
}

TEST_F(StateTest, ChangesFromOutside) {
  WindowState w = Open({"a", "b"});
  w.selectRule("b");
  // Our own save coming back through the watcher changes nothing.
  w.markDirty();
  w.save();
  w.configApplied(*fx.file);
  EXPECT_EQ(w.status(), "已保存");

  // A clean window follows the file and keeps its place.
  config::Config outside = *fx.file;
  outside.Global.Enabled = !outside.Global.Enabled;
  w.configApplied(outside);
  EXPECT_EQ(w.cfg, outside);
  EXPECT_EQ(w.sel, "b");

  // With edits pending, the change is reported and the first save only asks.
  w.draft->Name = "mine";
  w.markDirty();
  outside.Global.Notify = !outside.Global.Notify;
  w.configApplied(outside);
  EXPECT_EQ(w.statusKind(), StatusKind::kError);
  EXPECT_EQ(w.draft->Name, "mine");
  const int before = fx.saves;
  w.save();
  EXPECT_EQ(fx.saves, before);
  w.save();
  EXPECT_EQ(fx.saves, before + 1);
  EXPECT_EQ(fx.file->Rules[1].Name, "mine");
}

TEST_F(StateTest, ClosingWithEditsAsks) {
  WindowState w = Open({"a"});
  EXPECT_FALSE(w.closeNeedsQuestion());
  w.draft->Name = "edited";
  w.markDirty();
  ASSERT_TRUE(w.closeNeedsQuestion());
  EXPECT_FALSE(w.resolveClose(CloseChoice::kCancel));
  EXPECT_EQ(fx.saves, 0);
  EXPECT_TRUE(w.resolveClose(CloseChoice::kSave));
  EXPECT_EQ(fx.file->Rules[0].Name, "edited");
}

TEST_F(StateTest, StartAtLoginFailureUndoesTheSwitch) {
  WindowState w = Open({"a"});
  w.autoStart = true;
  w.toggleAutoStart();
  EXPECT_EQ(w.status(), "已启用开机自启");
  EXPECT_FALSE(w.dirty());
  fx.autostart_error = base::Error("access denied");
  w.autoStart = false;
  w.toggleAutoStart();
  EXPECT_TRUE(w.autoStart);
  EXPECT_EQ(w.status(), "设置开机自启失败：access denied");
}

TEST_F(StateTest, DuplicateAndMove) {
  WindowState w = Open({"a", "b"});
  w.duplicateRule();
  ASSERT_EQ(w.cfg.Rules.size(), 3u);
  EXPECT_EQ(w.cfg.Rules[1].ID, "rule-1");
  EXPECT_EQ(w.sel, "rule-1");
  w.moveRule(-1);
  EXPECT_EQ(w.cfg.Rules[0].ID, "rule-1");
  w.moveRule(-1);  // already first
  EXPECT_EQ(w.cfg.Rules[0].ID, "rule-1");
  w.revert();
  EXPECT_EQ(w.cfg.Rules.size(), 2u);
  EXPECT_FALSE(w.dirty());
}

// While a rule cannot work, save writes nothing and the window says which rule and why, next to the
// field and in one line; the same rule saves once mended.
TEST_F(StateTest, SaveRefusedWhileARuleCannotWork) {
  struct Case {
    const char* what;
    std::function<void(ruleDraft&)> edit;
    std::string field;
    std::string text;     // next to the field
    std::string blocker;  // after the rule's name
  };
  const Case cases[] = {
      {"hotkey without its key",
       [](ruleDraft& d) {
         d.setTriggerType("hotkey");
         d.TriggerVals["hotkey"] = "ctrl+alt+";
       },
       "trigger.hotkey", "缺少按键", "缺少按键"},
      {"modifiers only",
       [](ruleDraft& d) {
         d.setTriggerType("hotkey");
         d.TriggerVals["hotkey"] = "ctrl+alt";
       },
       "trigger.hotkey", "缺少按键", "缺少按键"},
      {"unknown key name",
       [](ruleDraft& d) {
         d.setTriggerType("hotkey");
         d.TriggerVals["hotkey"] = "ctrl+space";
       },
       "trigger.hotkey", "不支持按键“space”，按键只能是一个字母或数字",
       "不支持按键“space”，按键只能是一个字母或数字"},
      {"no actions", [](ruleDraft& d) { d.Actions.clear(); }, "actions", "至少需要一个动作",
       "至少需要一个动作"},
      {"threshold not a number", [](ruleDraft& d) { d.TriggerVals["threshold_px"] = "far"; },
       "trigger.threshold_px", "必须是整数", "触发阈值(像素)：必须是整数"},
      {"action step not a number",
       [](ruleDraft& d) {
         d.Actions.push_back(newActionDraft("volume_up", testkinds::Kinds())),
             d.Actions[1].Vals["steps"] = "x";
       },
       "action.1.steps", "必须是整数", "动作 2（音量增加）：步长：必须是整数"},
      {"two problems",
       [](ruleDraft& d) {
         d.Priority = "-1";
         d.Actions.clear();
       },
       "priority", "优先级 不能为负数", "优先级 不能为负数（共 2 处问题）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx = Fixture{};
    WindowState w = Open({"a", "b"});
    w.draft->Name = "音量加";
    c.edit(*w.draft);
    w.markDirty();
    EXPECT_EQ(w.saveBlocker(), "规则“音量加”：" + c.blocker);
    ASSERT_FALSE(w.problemsOf("a").empty());
    EXPECT_EQ(w.problemsOf("a").front().field, c.field);
    EXPECT_EQ(w.problemsOf("a").front().text, c.text);
    EXPECT_TRUE(w.problemsOf("b").empty());
    w.save();
    EXPECT_EQ(fx.saves, 0);
    EXPECT_TRUE(w.dirty());
  }

  // Mended, the same rule saves.
  WindowState w = Open({"a"});
  w.draft->setTriggerType("hotkey");
  w.draft->TriggerVals["hotkey"] = "ctrl+alt+";
  w.markDirty();
  ASSERT_FALSE(w.saveBlocker().empty());
  w.draft->TriggerVals["hotkey"] = "ctrl+alt+v";
  w.markDirty();
  EXPECT_EQ(w.saveBlocker(), "");
  w.save();
  ASSERT_EQ(fx.saves, 1);
  EXPECT_EQ(fx.file->Rules[0].Trigger.Params.at("hotkey"), "ctrl+alt+v");
  EXPECT_EQ(w.status(), "已保存");
}

// A file that holds a rule that cannot work, met at opening or applied from outside: that rule is marked
// with its message, nothing says "已保存", and the user can mend it here and save.
TEST_F(StateTest, InvalidRuleFromTheFileIsMarkedAndCanBeMended) {
  config::Config bad = config::Default();
  bad.Rules.clear();
  bad.Rules.push_back(MakeRule("good"));
  config::Rule key = MakeRule("key");
  key.Name = "音量加";
  key.Trigger.Type = "hotkey";
  key.Trigger.Params = {{"hotkey", "ctrl+f1"}};
  bad.Rules.push_back(key);
  const std::string want = "规则“音量加”：不支持按键“f1”，按键只能是一个字母或数字";
  for (const bool at_open : {true, false}) {
    SCOPED_TRACE(at_open ? "at open" : "applied from outside");
    fx = Fixture{};
    WindowState w = Open({"good"});
    if (at_open) {
      fx.file = bad;
      w.reload();
    } else {
      w.markDirty();
      w.save();
      ASSERT_EQ(w.statusKind(), StatusKind::kSuccess);
      w.configApplied(bad);
    }
    EXPECT_EQ(w.saveBlocker(), want);
    EXPECT_TRUE(w.problemsOf("good").empty());
    ASSERT_EQ(w.problemsOf("key").size(), 1u);
    EXPECT_EQ(w.problemsOf("key")[0].field, "trigger.hotkey");
    EXPECT_NE(w.statusKind(), StatusKind::kSuccess);

    w.selectRule("key");
    w.draft->TriggerVals["hotkey"] = "ctrl+f";
    w.markDirty();
    EXPECT_EQ(w.saveBlocker(), "");
    const int before = fx.saves;
    w.save();
    ASSERT_EQ(fx.saves, before + 1);
    EXPECT_EQ(fx.file->Rules[1].Trigger.Params.at("hotkey"), "ctrl+f");
  }
}

// What only a file can hold: ids that are empty or repeated, kinds nobody registered.
TEST_F(StateTest, ProblemsOnlyAFileCanHold) {
  config::Config c = config::Default();
  config::Rule unknown = MakeRule("x");
  unknown.Trigger.Type = "telepathy";
  config::Rule odd_action = MakeRule("y");
  odd_action.Actions.push_back({"nope", {}});
  c.Rules = {{MakeRule(""), unknown, MakeRule("x"), odd_action}, true};
  fx.file = c;
  WindowState w(fx.Opts());
  w.reload();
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
    for (const RuleProblem& p : w.problemsOf(want.id)) {
      fields.push_back(p.field);
    }
    EXPECT_EQ(fields, want.fields);
    ASSERT_FALSE(w.problemsOf(want.id).empty());
    EXPECT_EQ(w.problemsOf(want.id).front().text, want.first);
  }
  EXPECT_EQ(w.problemsOf("x").back().text, "规则 ID 与前面的规则重复");
  EXPECT_EQ(w.saveBlocker(), "规则“" + c.Rules[0].Name + "”：规则 ID 不能为空（共 4 处问题）");
}

// Rules whose trigger the runtime could not start are marked with the reason; they do not stop a save.
TEST_F(StateTest, TriggerStartFailuresAreMarked) {
  WindowState w = Open({"a", "b"});
  w.triggersFailed(
      {{"a", base::Error("register hotkey: Hot key is already registered.", &trigger::kHotkeyTaken)},
       {"b", base::Error("mouse hook install timeout", &platform::kHookInstallTimeout)}});
  EXPECT_EQ(w.startFailureOf("a"), "热键已被其他程序或规则占用");
  EXPECT_EQ(w.startFailureOf("b"), "鼠标监听未能及时启动");
  w.triggersFailed({{"b", base::Error("no hook today")}});
  EXPECT_EQ(w.startFailureOf("a"), "");
  EXPECT_EQ(w.startFailureOf("b"), "未能启动（详见日志）");
  EXPECT_EQ(w.saveBlocker(), "");
  w.markDirty();
  w.save();
  EXPECT_EQ(fx.saves, 1);
}

// The banner of a file the start set aside offers the file and its backup, stays across openings of the
// window, and goes once the user has saved or the file has changed from outside.
TEST_F(StateTest, SetAsideBannerOpensTheFileAndTheBackup) {
  std::vector<std::string> opened;
  for (const bool by_save : {true, false}) {
    SCOPED_TRACE(by_save ? "saved" : "changed outside");
    fx.file = config::Default();
    Options o = fx.Opts();
    o.ConfigPath = "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json";
    o.OpenPath = [&opened](const std::string& path) { opened.push_back(path); };
    WindowState w(o);
    w.configSetAside(
        "config.json 第 1 行第 1 列：此处不应出现「not」。原文件已另存为 config.json.bak，现使用默认规则",
        "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json.bak");
    w.reload();
    ASSERT_TRUE(w.banner().has_value());
    EXPECT_EQ(w.banner()->backup, "C:\\Users\\u\\AppData\\Local\\Vantrel\\config.json.bak");
    opened.clear();
    w.openConfigFile();
    w.openBackup();
    EXPECT_EQ(opened, (std::vector<std::string>{o.ConfigPath, w.banner()->backup}));
    EXPECT_TRUE(w.canSave());
    if (by_save) {
      w.markDirty();
      w.save();
    } else {
      config::Config outside = w.cfg;
      outside.Global.Notify = !outside.Global.Notify;
      w.configApplied(outside);
    }
    EXPECT_FALSE(w.banner().has_value());
  }
}

}  // namespace
}  // namespace vantrel::settings
