#include "settings/refusal_text.h"

#include "action/brightness.h"
#include "action/delay.h"
#include "action/desktop_switch.h"
#include "action/launch.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/volume.h"
#include "base/text.h"
#include "platform/mouse_hook.h"
#include "trigger/hotkey.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::settings {
namespace {

struct Row {
  const base::ErrorKind* kind;
  const char* param;
  // "%s" stands for the part of the value the tagged error holds (the unsupported key of a hotkey).
  const char* text;
};

// Each text says what is wrong without its field's label, so that it reads the same next to the field
// and in the status line.
constexpr Row kRefusals[] = {
    {&trigger::kHotkeyMissing, "hotkey", "请填写快捷键，例如 ctrl+alt+d"},
    {&trigger::kHotkeyEndsWithPlus, "hotkey", "缺少按键"},
    {&trigger::kHotkeyMissingKey, "hotkey", "缺少按键"},
    {&trigger::kHotkeyEmptyPart, "hotkey", "多了一个“+”"},
    {&trigger::kHotkeyMultipleKeys, "hotkey", "只能有一个按键，其余须是 ctrl、alt、shift 或 win"},
    {&trigger::kHotkeyUnsupportedKey, "hotkey", "不支持按键“%s”，按键只能是一个字母或数字"},
    {&trigger::kCornerMissing, "corner", "请选择屏幕角落"},
    {&trigger::kCornerInvalid, "corner", "不是可选的屏幕角落"},
    {&trigger::kEdgeInvalid, "edge", "不是可选的屏幕边缘"},
    {&action::kBrightnessNegative, "steps", "步进不能为负数"},
    {&action::kVolumeNegative, "steps", "步进不能为负数"},
    {&action::kVolumeMethodInvalid, "method", "不是可选的调节方式"},
    {&action::kDelayNegative, "ms", "延迟不能为负数"},
    {&action::kDesktopModeInvalid, "mode", "不是可选的切换方向"},
    {&action::kDesktopMethodInvalid, "method", "不是可选的切换方式"},
    {&action::kDesktopDelayNegative, "taskview_delay_ms", "等待时间不能为负数"},
    {&action::kLaunchPathMissing, "path", "请填写程序路径"},
    {&action::kLaunchPathNotAbsolute, "path", "程序路径须从盘符写起，例如 C:\\Windows\\notepad.exe"},
    {&action::kLaunchPathUnreachable, "path", "找不到这个程序"},
    {&action::kLaunchPathIsFolder, "path", "这是一个文件夹，不是程序"},
    {&action::kNotificationTitleMissing, "title", "请填写通知标题"},
    {&action::kNotificationTextMissing, "text", "请填写通知内容"},
    {&action::kURLMissing, "url", "请填写网址"},
    {&action::kURLInvalid, "url", "网址格式不正确"},
    {&action::kURLScheme, "url", "只支持 http 或 https 网址"},
};

// Failures of Start, about no parameter.
constexpr Row kStartFailures[] = {
    // Two rules whose hotkeys differ only in case are two triggers of one combination.
    {&trigger::kHotkeyTaken, "", "热键已被其他程序或规则占用"},
    {&platform::kHookInstallTimeout, "", "鼠标监听未能及时启动"},
};

// The error in the chain of `err` that carries `kind`.
const base::Error* Tagged(const base::Error& err, const base::ErrorKind& kind) {
  for (const base::Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->kind() == &kind) {
      return e;
    }
  }
  return nullptr;
}

template <std::size_t N>
const Row* Find(const Row (&rows)[N], const base::Error& err, const base::Error** tagged) {
  for (const Row& r : rows) {
    if (const base::Error* e = Tagged(err, *r.kind)) {
      *tagged = e;
      return &r;
    }
  }
  return nullptr;
}

std::string TextOf(const Row& r, const base::Error& tagged) {
  std::string text = r.text;
  if (const std::size_t at = text.find("%s"); at != std::string::npos) {
    text.replace(at, 2, tagged.message());
  }
  return text;
}

}  // namespace

Refusal describeRefusal(const base::Error& err) {
  const base::Error* tagged = nullptr;
  if (const Row* r = Find(kRefusals, err, &tagged)) {
    return {r->param, TextOf(*r, *tagged)};
  }
  return {"", "参数有误：" + err.message()};
}

std::string describeStartFailure(const base::Error& err) {
  const base::Error* tagged = nullptr;
  if (const Row* r = Find(kStartFailures, err, &tagged)) {
    return TextOf(*r, *tagged);
  }
  if (Find(kRefusals, err, &tagged) != nullptr) {
    return describeRefusal(err).text;
  }
  return "未能启动（详见日志）";
}

}  // namespace vantrel::settings
