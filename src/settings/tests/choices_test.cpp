// The choices the settings window offers for the built-in kinds' parameters read as plain Chinese: every
// stored value of a select has a label, and no help text explains the choices by their stored values
// ("com：…"), which mean nothing to a user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "action/brightness_queue.h"
#include "action/builtins.h"
#include "action/registry.h"
#include "base/fs.h"
#include "base/log.h"
#include "gui/headless/headless_window.h"
#include "platform/display_changes.h"
#include "trigger/builtins.h"
#include "trigger/registry.h"

namespace vantrel::settings {
namespace {

bool HasNonAscii(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return true;
    }
  }
  return false;
}

void ExpectPlainChoices(const std::string& kind, const std::vector<config::ParamSpec>& schema) {
  for (const config::ParamSpec& p : schema) {
    if (p.type != "select") {
      continue;
    }
    SCOPED_TRACE(kind + "." + p.name);
    ASSERT_EQ(p.labels.size(), p.options.size());
    for (std::size_t i = 0; i < p.options.size(); ++i) {
      EXPECT_TRUE(HasNonAscii(p.labels[i])) << p.labels[i];
      if (!p.options[i].empty()) {
        EXPECT_EQ(p.help.find(p.options[i]), std::string::npos) << p.help;
      }
    }
  }
}

TEST(BuiltinChoices, LabelledAndExplainedInWords) {
  platform::DisplayChanges displays;
  const trigger::Registry triggers(trigger::BuiltinKinds({base::Logger::Default(), &displays}));
  for (const std::string& id : triggers.IDs()) {
    ExpectPlainChoices(id, triggers.Schema(id));
  }
  action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  const action::Registry actions(action::BuiltinKinds({base::Logger::Default(), {}, &queue, nullptr}));
  for (const std::string& id : actions.IDs()) {
    ExpectPlainChoices(id, actions.Schema(id));
  }
}

// The desktop switch's method as the action card shows it, open, with its help below (written to
// VANTREL_PICTURES when set).
TEST(BuiltinChoices, Picture) {
  action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  const action::Registry actions(action::BuiltinKinds({base::Logger::Default(), {}, &queue, nullptr}));
  const std::vector<config::ParamSpec> schema = actions.Schema("switch_virtual_desktop");
  ASSERT_GE(schema.size(), 2u);
  const config::ParamSpec& method = schema[1];
  std::string value = method.labels.front();
  gui::WindowOptions o;
  o.title = "choices";
  o.size = {520, 300};
  gui::headless::HeadlessWindow win(o);
  win.SetView([&](gui::Ui& u) {
    u.BeginColumn(gui::Props().Fill().Pad(20).Background(u.theme().background));
    u.BeginField(method.label, gui::Props().Description(method.help));
    u.Select(value, method.labels, gui::Props().FillWidth());
    u.End();
    u.End();
  });
  win.Show();
  win.Render(true);
  const char* dir = std::getenv("VANTREL_PICTURES");
  if (dir != nullptr) {
    ASSERT_TRUE(win.SavePng(base::JoinPath(dir, "choice-help.png")).ok());
  }
  const gui::Rect r = win.ui().Find(value).value();
  win.Click({r.x + 20, r.y + r.h / 2});
  win.Render(true);
  if (dir != nullptr) {
    ASSERT_TRUE(win.SavePng(base::JoinPath(dir, "choice-labels.png")).ok());
  }
}

}  // namespace
}  // namespace vantrel::settings
