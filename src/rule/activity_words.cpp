/*
 * Turns trigger events, rule outcomes and action results into Chinese sentences, driven by two
 * constant tables. Events go through a table of per-type text functions, which put the payload's
 * raw values into words with the trigger registry's labels. Errors go through a table that maps an
 * error kind to a parameter and a sentence. ActionText asks PlainReason first and falls back to a
 * parameter refusal or the raw message. Both error paths end in KnownErrorWords, so the order of
 * its rows and the empty or filled parameter column decide which wording appears.
 */
#include "rule/activity_words.h"

#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "action/brightness.h"
#include "action/delay.h"
#include "action/desktop_switch.h"
#include "action/launch.h"
#include "action/media_key.h"
#include "action/notification.h"
#include "action/open_url.h"
#include "action/params.h"
#include "action/send_keys.h"
#include "action/volume.h"
#include "platform/audio.h"
#include "platform/brightness.h"
#include "platform/mouse_hook.h"
#include "platform/shell.h"
#include "platform/vdesktop.h"
#include "trigger/hotkey.h"
#include "trigger/modifiers.h"
#include "trigger/mouse_corner.h"
#include "trigger/mouse_edge_wheel.h"

namespace vantrel::rule {
namespace {

// A missing key reads as an empty string, so an incomplete payload shortens the sentence instead
// of failing.
std::string PayloadValue(const trigger::Event& ev, const std::string& key) {
  const auto it = ev.payload.find(key);
  return it == ev.payload.end() ? std::string() : it->second;
}

// The label the settings window shows for a select value of the kind's parameter, or the value itself.
std::string ValueLabel(const trigger::Registry& triggers, const std::string& type, const std::string& key,
                       const std::string& value) {
  for (const trigger::ParamSchema& p : triggers.Schema(type)) {
    // Options and labels are paired by index, so a parameter whose lists differ in length is
    // passed over; this keeps labels[i] in range below.
    if (p.name != key || p.labels.size() != p.options.size()) {
      continue;
    }
    for (std::size_t i = 0; i < p.options.size(); ++i) {
      if (p.options[i] == value) {
        return p.labels[i];
      }
    }
  }
  // An unknown type, parameter or option ends here, so the raw value is shown rather than nothing.
  return value;
}

// "ctrl+alt+d" as the keys are printed on the keyboard: "Ctrl+Alt+D".
std::string KeyCombination(const std::string& text) {
  // Start is true at the beginning and after each plus sign. For "ctrl+alt+d" that capitalizes c,
  // a and d and copies the other characters unchanged.
  std::string out;
  bool start = true;
  for (const char c : text) {
    // toupper is undefined for negative values other than EOF, which a signed char holding a
    // non-ASCII byte would be.
    const auto u = static_cast<unsigned char>(c);
    out += start ? static_cast<char>(std::toupper(u)) : c;
    start = c == '+';
  }
  return out;
}

// The text function is a plain pointer, so the lambdas in the table must not capture; what they
// need comes in as arguments.
struct Gesture {
  const char* type;
  std::string (*text)(const trigger::Event& ev, const trigger::Registry& triggers);
};

const std::array<Gesture, 3> kGestures = {{
    {"hotkey",
     [](const trigger::Event& ev, const trigger::Registry&) {
       return "快捷键 " + KeyCombination(PayloadValue(ev, "hotkey"));
     }},
    {"mouse_corner",
     [](const trigger::Event& ev, const trigger::Registry& triggers) {
       return "鼠标进入" + ValueLabel(triggers, ev.type, "corner", PayloadValue(ev, "corner"));
     }},
    {"mouse_edge_wheel",
     [](const trigger::Event& ev, const trigger::Registry& triggers) {
       return ValueLabel(triggers, ev.type, "edge", PayloadValue(ev, "edge")) + "滚轮" +
              ValueLabel(triggers, ev.type, "direction", PayloadValue(ev, "direction"));
     }},
}};

// The kind is matched by address, so a row must point at the very object the error carries. An
// empty param marks a reason of the system, which PlainReason accepts; a filled one marks a
// refusal, which it leaves to its caller.
struct WordsRow {
  const base::ErrorKind* kind;
  const char* param;
  const char* text;
};

// Each refusal says what is wrong without its field's label, so that it reads the same next to the field,
// in the settings window's status line and in the activity list.
const WordsRow kWords[] = {
    // What the kinds refuse, by parameter.
    {&trigger::kHotkeyMissing, "hotkey", "请填写快捷键，例如 ctrl+alt+d"},
    {&trigger::kHotkeyEndsWithPlus, "hotkey", "缺少按键"},
    {&trigger::kHotkeyMissingKey, "hotkey", "缺少按键"},
    {&trigger::kHotkeyEmptyPart, "hotkey", "多了一个“+”"},
    {&trigger::kHotkeyMultipleKeys, "hotkey", "只能有一个按键，其余须是 ctrl、alt、shift 或 win"},
    {&trigger::kHotkeyUnsupportedKey, "hotkey", "不支持按键“%s”，按键只能是一个字母或数字"},
    {&trigger::kCornerMissing, "corner", "请选择屏幕角落"},
    {&trigger::kCornerInvalid, "corner", "不是可选的屏幕角落"},
    {&trigger::kEdgeInvalid, "edge", "不是可选的屏幕边缘"},
    {&trigger::kCornerDelayNegative, "delay_ms", "停留时间不能为负数"},
    {&trigger::kModifiersInvalid, "modifiers", "只能填 ctrl、alt、shift、win，用 + 连接"},
    {&action::kBrightnessNegative, "steps", "步进不能为负数"},
    {&action::kBrightnessMonitorsInvalid, "monitors", "不是可选的显示器范围"},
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
    {&action::kSendKeysMissing, "keys", "请填写按键组合，例如 win+d"},
    {&action::kSendKeysEndsWithPlus, "keys", "缺少按键"},
    {&action::kSendKeysEmptyPart, "keys", "多了一个“+”"},
    {&action::kSendKeysMultipleKeys, "keys", "只能有一个按键，其余须是 ctrl、alt、shift 或 win"},
    {&action::kSendKeysUnsupportedKey, "keys", "不认识按键“%s”，可用字母、数字、f1–f24、方向键、esc 等键名"},
    {&action::kMediaKeyInvalid, "key", "不是可选的媒体键"},
    // Why the system did not do something; the user can act on each.
    // Two rules whose hotkeys differ only in case are two triggers of one combination.
    {&trigger::kHotkeyTaken, "", "热键已被其他程序或规则占用"},
    {&platform::kHookInstallTimeout, "", "鼠标监听未能及时启动"},
    {&platform::kBrightnessUnavailable, "", "没有能调节亮度的显示器（不支持 DDC/CI，软件调光也不可用）"},
    {&base::kDeadlineExceeded, "", "超过时限仍未完成，已停止"},
    {&base::kCanceled, "", "已被取消"},
    {&action::kUnknownActionType, "", "这个版本没有这种动作"},
    {&trigger::kUnknownTriggerType, "", "这个版本没有这种触发器"},
    {&platform::kNoDesktopService, "", "系统的虚拟桌面服务不可用"},
    {&platform::kTooFewDesktops, "", "需要至少两个虚拟桌面"},
    {&platform::kVolumeNotApplied, "", "系统没有接受新的音量"},
    {&platform::kMuteNotApplied, "", "系统没有接受静音设置"},
    {&platform::kShellNoAssociation, "", "没有能打开它的程序"},
    {&platform::kShellAccessDenied, "", "没有打开它的权限"},
};

}  // namespace

std::string RuleLabel(const config::Rule& rule) {
  return "规则「" + (rule.name.empty() ? rule.id : rule.name) + "」";
}

std::string EventText(const trigger::Event& ev, const Kinds& kinds) {
  for (const Gesture& g : kGestures) {
    // The payload only has to be non-empty here; a key missing from it is handled by PayloadValue.
    if (ev.type == g.type && !ev.payload.empty()) {
      return g.text(ev, *kinds.triggers);
    }
  }
  return kinds.triggers->DisplayName(ev.type);
}

std::string OutcomeText(Outcome outcome, const config::Rule* rule) {
  // The engine passes no rule for kNoRules, kEngineOff and kNoMatch, and those sentences do not
  // use the label; the bare word keeps the others readable if the rule is null.
  std::string label = rule != nullptr ? RuleLabel(*rule) : "规则";
  switch (outcome) {
    case Outcome::kFired:
      return "执行" + label;
    case Outcome::kNoRules:
      return "规则还没有加载，未执行";
    case Outcome::kEngineOff:
      return "规则引擎已暂停，未执行";
    case Outcome::kNoMatch:
      return "没有匹配的规则";
    case Outcome::kRuleDisabled:
      return label + "已停用，未执行";
    case Outcome::kFullscreen:
      return "前台是全屏程序，" + label + "设为此时跳过";
    case Outcome::kCooldown:
      return label + "在冷却时间内，未执行";
    case Outcome::kAlreadyRunning:
      return label + "上一次还没执行完，本次跳过";
    case Outcome::kNotStarted:
      return label + "未能开始执行：系统资源不足";
  }
  return label;
}

std::string ActionText(const config::ActionConfig& action, Step step, const base::Error* err,
                       const Kinds& kinds) {
  std::string name = kinds.actions->DisplayName(action.type);
  const base::Error none("");
  // A null error is replaced by one with an empty text, so the cases below can use e without
  // checking.
  const base::Error& e = err != nullptr ? *err : none;
  switch (step) {
    case Step::kOk:
      return name + "：完成";
    case Step::kDeferred:
      return name + "：进行中";
    case Step::kUnknown:
      return name + "：这个版本没有这种动作";
    case Step::kInvalid:
      // A check that looks at the system (a program that is gone) fails for a reason of the system.
      if (std::optional<std::string> plain = PlainReason(e, &action.params)) {
        return name + "：失败，" + *plain;
      }
      // Reached when PlainReason declined, so what matches here is a refusal about a parameter:
      // kDelayNegative gives "设置有误，延迟不能为负数".
      if (std::optional<KnownWords> refusal = KnownErrorWords(e)) {
        return name + "：设置有误，" + refusal->text;
      }
      return name + "：设置有误，" + e.message();
    case Step::kFailed:
      return name + "：失败，" + Reason(e, &action.params);
    case Step::kPanic:
      return name + "：程序内部出错（" + e.message() + "），其后的动作未执行";
  }
  return name;
}

// A missing file is tested before the table because its sentence needs the path from the
// parameters, which a fixed row cannot hold. With path C:\x.exe the result is "找不到 C:\x.exe".
std::optional<std::string> PlainReason(const base::Error& err, const config::Params* params) {
  if (err.Is(base::kNotExist) || err.Is(platform::kShellNotFound)) {
    const std::string path = params != nullptr ? action::GetString(*params, "path") : std::string();
    return path.empty() ? "找不到文件" : "找不到 " + path;
  }
  // Refusals about a parameter are held back, so ActionText can introduce them as a wrong setting,
  // while Reason shows the error's own message instead.
  if (std::optional<KnownWords> words = KnownErrorWords(err); words && words->param.empty()) {
    return std::move(words->text);
  }
  return std::nullopt;
}

std::string Reason(const base::Error& err, const config::Params* params) {
  return PlainReason(err, params).value_or(err.message());
}

std::optional<KnownWords> KnownErrorWords(const base::Error& err) {
  for (const WordsRow& row : kWords) {
    // The table is the outer loop and the cause chain the inner one, so row order outranks depth:
    // if an error of kind kCanceled had a kHotkeyTaken cause, the hotkey sentence would win
    // because its row comes first. Moving rows can therefore change the wording of wrapped errors.
    for (const base::Error* e = &err; e != nullptr; e = e->cause()) {
      if (e->kind() != row.kind) {
        continue;
      }
      std::string text = row.text;
      if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        // The text comes from the link that matched, not from the outermost error, whose message
        // may say something else. Only the first placeholder is replaced, and the inserted message
        // is not searched again; a message "f1" turns "不支持按键“%s”" into "不支持按键“f1”".
        text.replace(at, 2, e->message());
      }
      return KnownWords{row.param, std::move(text)};
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::rule
