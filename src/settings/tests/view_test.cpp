#include "settings/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/fs.h"
#include "gui/headless/headless_window.h"
#include "settings/tests/kinds.h"
#include "settings/window.h"

namespace vantrel::settings {
namespace {

using gui::Rect;

// The settings view in an offscreen window over a state with an in-memory file.
struct Harness {
  explicit Harness(std::vector<config::Rule> rules, float scale = 1, bool dark = false)
      : win(windowOptions()) {
    testkinds::RegisterOnce();
    file = config::Default();
    file->Rules = config::Nullable<std::vector<config::Rule>>(std::move(rules), true);
    Options o;
    o.Load = [this] { return LoadOutcome{file, std::nullopt}; };
    o.Save = [this](const config::Config& c) -> base::Status {
      file = c;
      ++saves;
      return {};
    };
    o.Version = "0.1.0";
    o.Logger = base::NewMemoryLogger().first;
    state = std::make_unique<WindowState>(o);
    state->reload();
    win.SetScale(scale);
    win.SetTheme(dark ? gui::Theme::Dark() : gui::Theme::Light());
    win.SetView([this](gui::Ui& u) { view(u, *state, scroll); });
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
  // The page switch is one element; its two items share its width.
  void ClickPage(int page) {
    Rect r = Box("页面");
    win.Click({r.x + r.w * (0.25f + 0.5f * static_cast<float>(page)), r.y + r.h / 2});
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
  std::vector<Rect> Buttons(std::string_view text) {
    std::vector<Rect> out;
    for (const auto& e : win.ui().Elements()) {
      if (e.kind == gui::ElementKind::kButton && e.text == text) {
        out.push_back(e.rect);
      }
    }
    return out;
  }

  std::optional<config::Config> file;
  int saves = 0;
  std::unique_ptr<WindowState> state;
  gui::ScrollState scroll;
  gui::headless::HeadlessWindow win;
};

config::Rule Rule(const std::string& id, const std::string& name, bool enabled) {
  config::Rule r = config::Default().Rules.front();
  r.ID = id;
  r.Name = name;
  r.Enabled = enabled;
  return r;
}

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

// Deleting the middle of three action blocks renumbers the rest; the save button wakes up.
TEST(SettingsView, DeletingAnActionBlock) {
  config::Rule r = Rule("a", "x", true);
  r.Actions.clear();
  for (const char* type : {"volume_up", "brightness_up", "volume_down"}) {
    r.Actions.push_back({type, {}});
  }
  Harness h({r});
  ASSERT_TRUE(h.Disabled("保存"));
  // Bring the action blocks into view; the second "删除" in paint order is the second block's.
  h.scroll.offset = 500;
  h.Frame();
  std::vector<Rect> deletes = h.Buttons("删除");
  ASSERT_EQ(deletes.size(), 3u);
  h.win.Click({deletes[1].x + 5, deletes[1].y + 5});
  h.Frame();
  ASSERT_EQ(h.state->draft->Actions.size(), 2u);
  EXPECT_EQ(h.state->draft->Actions[1].Type, "volume_down");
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
  EXPECT_EQ(h.state->draft->Name, "甲!");
  h.ClickListItem(1);
  EXPECT_EQ(h.state->sel, "b");
  EXPECT_EQ(h.state->draft->Name, "乙");
  h.ClickOn("保存");
  ASSERT_EQ(h.saves, 1);
  EXPECT_EQ(h.file->Rules[0].Name, "甲!");
  EXPECT_EQ(h.file->Rules[1], h.state->cfg.Rules[1]);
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

// The pictures people look at: the rule list, an edge-wheel editor with a validation message and the
// general page. With VANTREL_PICTURES set to a folder, every page in both themes at 100 % and 150 % is
// written there; otherwise only the light 100 % set is drawn and checked.
TEST(SettingsView, Pictures) {
  const char* env = std::getenv("VANTREL_PICTURES");
  const std::string dir = env != nullptr ? env : "settings-pictures";
  std::filesystem::create_directories(dir);
  const std::string edge = config::Default().Rules[1].ID;
  for (float scale : {1.0f, 1.5f}) {
    for (bool dark : {false, true}) {
      if (env == nullptr && (dark || scale > 1)) {
        continue;
      }
      const std::string suffix = std::string(dark ? "-dark" : "-light") + (scale > 1 ? "@1.5" : "@1.0");
      Harness h(config::Default().Rules, scale, dark);
      ASSERT_TRUE(h.win.SavePng(base::JoinPath(dir, "rules") + suffix + ".png").ok());
      h.state->selectRule(edge);
      h.state->draft->TriggerVals.at("threshold_px") = "1.5";
      h.state->save();
      h.Frame();
      EXPECT_TRUE(h.win.ui().Find("保存失败：触发器：触发阈值(像素)：必须是整数"));
      ASSERT_TRUE(h.win.SavePng(base::JoinPath(dir, "edge-error") + suffix + ".png").ok());
      h.ClickPage(1);
      EXPECT_TRUE(h.win.ui().Find("调节提示条"));
      ASSERT_TRUE(h.win.SavePng(base::JoinPath(dir, "general") + suffix + ".png").ok());
    }
  }
}

}  // namespace
}  // namespace vantrel::settings
