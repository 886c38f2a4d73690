#include "settings/state.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "settings/tests/kinds.h"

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
  void SetUp() override { testkinds::RegisterOnce(); }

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
  EXPECT_EQ(r.Trigger.Params, trigger::DefaultParams("mouse_corner"));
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
  EXPECT_EQ(w.status(), "保存失败：优先级 必须是整数：\"abc\"");
  EXPECT_EQ(fx.saves, 0);
}

TEST_F(StateTest, SaveWritesGlobalChoicesAndReportsProblems) {
  WindowState w = Open({"a", "b"});
  w.themeChoice = "深色";
  w.osdPosition = "左侧";
  w.osdMargin = 12.5;
  w.draft->Actions.clear();
  w.markDirty();
  w.save();
  ASSERT_EQ(fx.saves, 1);
  EXPECT_FALSE(w.dirty());
  EXPECT_EQ(fx.file->Global.Theme, "dark");
  EXPECT_EQ(fx.file->Global.OSD.Position, "left");
  EXPECT_EQ(fx.file->Global.OSD.Margin, 13);
  EXPECT_EQ(w.status(), "已保存；1 条规则存在问题、暂不生效：规则 \"a\"：至少需要一个动作");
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
    EXPECT_EQ(w.statusKind(), StatusKind::kError);
    EXPECT_EQ(w.status(), told + "。请在配置文件中改正，改正前不能在此保存");
    w.draft->Name = "mine";
    w.markDirty();
    w.save();
    EXPECT_EQ(fx.saves, 0);

    // The mended file comes back through the runtime, even one equal to what the window shows.
    w.configApplied(in_use);
    EXPECT_TRUE(w.canSave());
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

}  // namespace
}  // namespace vantrel::settings
