/*
 * Runs the real triggers and actions into their parameter errors and checks how the settings
 * window words them. Triggers refuse while being made and actions in Validate; both Refused
 * overloads bring this to a plain error, which DescribeRefusal splits into the parameter it
 * belongs to and the Chinese text. Errors from starting a trigger go through DescribeStartFailure
 * instead. The expected texts are compared in full, so a change of wording has to be made here
 * too.
 */
#include "settings/refusal_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "action/brightness.h"
#include "action/delay.h"
#include "action/desktop_switch.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/volume.h"
#include "platform/fake_vdesktop.h"
#include "platform/keys.h"
#include "platform/mouse_hook.h"
#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::settings {
namespace {

// An accepted parameter set also becomes an error, with the text "accepted", so that the table can
// hold plain errors and the loop can spot a kind that refused nothing.
base::Error Refused(base::Result<std::unique_ptr<trigger::Trigger>> made) {
  return made.ok() ? base::Error("accepted") : made.error();
}

// The actions are only asked to check parameters here: they never reach what they would act on.
struct Checkers {
  action::VolumeDeps volume;
  action::BrightnessQueue queue{action::BrightnessQueueDeps{}};
  platform::FakeDesktopShell shell;
  platform::RecordingKeySink keys;
  platform::FakeForegroundProbe foreground;
  // Holds references to the shell, keys and foreground above, so they have to be declared before
  // it: members are constructed in the order of declaration.
  platform::VirtualDesktops desktops{shell, keys, foreground};
  platform::DisplayChanges displays;
};
// One shared set, built at the first call and kept until exit, so the triggers and actions made in
// the table never outlive what they refer to.
Checkers& Check() {
  static Checkers c;
  return c;
}

// An action is made without looking at its parameters, so the refusal has to be asked for through
// Validate.
base::Error Refused(const std::shared_ptr<action::Action>& a, const config::Params& params) {
  const base::Status st = a->Validate(params);
  return st.ok() ? base::Error("accepted") : st.error();
}

// Every refusal the real kinds make, in the window's words and next to the right field. A kind that stops
// tagging one of its errors falls back to its English text here.
TEST(RefusalText, WhatTheKindsRefuse) {
  struct Case {
    const char* what;
    // A function rather than a ready error, so that each trigger or action is made inside the
    // loop, under the trace that names its case.
    std::function<base::Error()> refuse;
    const char* param;
    const char* text;
  };
  // Each row is meant to break a single rule, so parameters that would be refused earlier are
  // given a valid value.
  const Case cases[] = {
      {"hotkey empty",
       [] {
         return Refused(trigger::NewHotkeyTrigger({{"hotkey", ""}}));
       },
       "hotkey", "请填写快捷键，例如 ctrl+alt+d"},
      {"hotkey without its key",
       [] {
         // A trailing plus and modifiers alone, as in the next row, end in the same message: in
         // both, no key follows.
         return Refused(trigger::NewHotkeyTrigger({{"hotkey", "ctrl+alt+"}}));
       },
       "hotkey", "缺少按键"},
      {"modifiers only",
       [] {
         return Refused(trigger::NewHotkeyTrigger({{"hotkey", "ctrl+alt"}}));
       },
       "hotkey", "缺少按键"},
      {"doubled plus",
       [] {
         return Refused(trigger::NewHotkeyTrigger({{"hotkey", "ctrl++d"}}));
       },
       "hotkey", "多了一个“+”"},
      {"two keys",
       [] {
         return Refused(trigger::NewHotkeyTrigger({{"hotkey", "ctrl+d+e"}}));
       },
       "hotkey", "只能有一个按键，其余须是 ctrl、alt、shift 或 win"},
      {"unknown key name",
       [] {
         // The message names the key in lower case, space, although the text was Ctrl+Space.
         return Refused(trigger::NewHotkeyTrigger({{"hotkey", "Ctrl+Space"}}));
       },
       "hotkey", "不支持按键“space”，按键只能是一个字母或数字"},
      {"no corner", [] { return Refused(trigger::CornerTrigger::New({}, Check().displays)); }, "corner",
       "请选择屏幕角落"},
      {"odd corner",
       [] {
         return Refused(trigger::CornerTrigger::New({{"corner", "middle"}}, Check().displays));
       },
       "corner", "不是可选的屏幕角落"},
      {"odd edge",
       [] {
         return Refused(trigger::EdgeWheelTrigger::New({{"edge", "middle"}}, Check().displays));
       },
       "edge", "不是可选的屏幕边缘"},
      {"negative delay",
       [] {
         // The corner is valid, so the refusal can only be about the -5.
         return Refused(
             trigger::CornerTrigger::New({{"corner", "top_left"}, {"delay_ms", -5}}, Check().displays));
       },
       "delay_ms", "停留时间不能为负数"},
      {"odd modifier key",
       [] {
         return Refused(trigger::EdgeWheelTrigger::New({{"modifiers", "ctrl+space"}}, Check().displays));
       },
       "modifiers", "只能填 ctrl、alt、shift、win，用 + 连接"},
      {"brightness below 0",
       [] {
         return Refused(std::make_shared<action::BrightnessAction>(+1, Check().queue), {{"steps", -1}});
       },
       "steps", "步进不能为负数"},
      {"volume below 0",
       [] {
         // A floating-point -5.0 here and an integer -1 for the brightness above: the range check
         // has to work for both forms of number.
         return Refused(action::NewVolumeStepAction(+1, Check().volume), {{"steps", -5.0}});
       },
       "steps", "步进不能为负数"},
      {"volume method",
       [] {
         return Refused(action::NewVolumeStepAction(-1, Check().volume), {{"method", "loud"}});
       },
       "method", "不是可选的调节方式"},
      {"mute method",
       [] {
         return Refused(action::NewMuteAction(Check().volume), {{"method", "loud"}});
       },
       "method", "不是可选的调节方式"},
      {"delay below 0",
       [] {
         return Refused(action::NewDelayAction(), {{"ms", -1}});
       },
       "ms", "延迟不能为负数"},
      {"desktop mode",
       [] {
         return Refused(action::NewSwitchDesktopAction(Check().desktops, base::Logger::Default()),
                        {{"mode", "up"}});
       },
       "mode", "不是可选的切换方向"},
      {"desktop method",
       [] {
         // A valid mode lets the check get as far as the method.
         return Refused(action::NewSwitchDesktopAction(Check().desktops, base::Logger::Default()),
                        {{"mode", "left"}, {"method", "x"}});
       },
       "method", "不是可选的切换方式"},
      {"desktop wait below 0",
       [] {
         return Refused(action::NewSwitchDesktopAction(Check().desktops, base::Logger::Default()),
                        {{"mode", "left"}, {"taskview_delay_ms", -1}});
       },
       "taskview_delay_ms", "等待时间不能为负数"},
      {"empty program path",
       [] {
         // The null argument is enough because the action is validated but never executed.
         return Refused(action::NewLaunchAction(nullptr), {{"path", ""}});
       },
       "path", "请填写程序路径"},
      {"relative program path",
       [] {
         return Refused(action::NewLaunchAction(nullptr), {{"path", "notepad.exe"}});
       },
       "path", "程序路径须从盘符写起，例如 C:\\Windows\\notepad.exe"},
      {"no such program",
       [] {
         // The path starts with a drive, so it passes the check that stops notepad.exe above and
         // fails on the missing file. The row needs a machine without such a program.
         return Refused(action::NewLaunchAction(nullptr), {{"path", "C:\\Nowhere\\vantrel-none.exe"}});
       },
       "path", "找不到这个程序"},
      {"notification title",
       [] {
         return Refused(action::NewNotificationAction(base::Logger::Default(), nullptr), {{"text", "x"}});
       },
       "title", "请填写通知标题"},
      {"notification text",
       [] {
         return Refused(action::NewNotificationAction(base::Logger::Default(), nullptr), {{"title", "x"}});
       },
       "text", "请填写通知内容"},
      {"no url", [] { return Refused(action::NewOpenURLAction(), {}); }, "url", "请填写网址"},
      {"broken url",
       [] {
         return Refused(action::NewOpenURLAction(), {{"url", "http://a b/"}});
       },
       "url", "网址格式不正确"},
      {"url scheme",
       [] {
         // A well-formed address, unlike the one with a space in its host above, so it is the
         // scheme that gets refused.
         return Refused(action::NewOpenURLAction(), {{"url", "ftp://x.org"}});
       },
       "url", "只支持 http 或 https 网址"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const base::Error err = c.refuse();
    // Stops at a kind that accepted the parameters; going on would only report a confusing
    // difference in the texts. The rows after it are not run.
    ASSERT_NE(err.message(), "accepted");
    const Refusal r = DescribeRefusal(err);
    EXPECT_EQ(r.param, c.param);
    EXPECT_EQ(r.text, c.text);
  }
  // An error nobody tagged keeps its own text.
  EXPECT_EQ(DescribeRefusal(base::Error("volume_up: bad steps")).text, "参数有误：volume_up: bad steps");
  // Without a tag there is no field to put the message next to, and the parameter stays empty.
  EXPECT_EQ(DescribeRefusal(base::Error("volume_up: bad steps")).param, "");
}

TEST(RefusalText, WhyATriggerDidNotStart) {
  struct Case {
    base::Error err;
    const char* text;
  };
  // The first two errors are recognised by the tag they carry, not by their English text. A hotkey
  // that cannot be parsed gets the same words as in the table of refusals. The last one has no
  // tag, so its system text is replaced by a general message that points to the log, whereas
  // DescribeRefusal would show the text itself.
  const Case cases[] = {
      {base::Error::WrapAs(trigger::kHotkeyTaken, "register hotkey",
                           base::Error("Hot key is already registered.")),
       "热键已被其他程序或规则占用"},
      {base::Error("mouse hook install timeout", &platform::kHookInstallTimeout), "鼠标监听未能及时启动"},
      {trigger::ParseHotkey("ctrl+alt").error(), "缺少按键"},
      {base::Error("SetWindowsHookExW: Access is denied."), "未能启动（详见日志）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err.message());
    EXPECT_EQ(DescribeStartFailure(c.err), c.text);
  }
}

}  // namespace
}  // namespace vantrel::settings
