// The user's words for what the engine and the system did: a gesture as the user made it ("鼠标进入左下角"),
// a rule by its name, why nothing ran, how an action ended and why an error happened, in plain Chinese
// where the error is one the program knows and in the error's own text otherwise. Pure functions over
// the kinds the program knows; any thread.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "rule/kinds.h"
#include "rule/observer.h"
#include "trigger/trigger.h"

namespace vantrel::rule {

// The rule's name, or its id when it has none, in corner brackets: "规则「左下角切换桌面」".
std::string RuleLabel(const config::Rule& rule);

// The gesture of an event: "快捷键 Ctrl+Alt+D", "鼠标进入左下角", "下边缘滚轮向上"; the kind's display
// name for an event without the usual payload.
std::string EventText(const trigger::Event& ev, const Kinds& kinds);

// Why the event ran nothing, or which rule it started: "没有匹配的规则", "规则「x」在冷却时间内，未执行".
std::string OutcomeText(Outcome outcome, const config::Rule* rule);

// How one action ended (or that it goes on elsewhere): "屏幕调亮：完成", "屏幕调暗：进行中",
// "启动程序：失败，找不到 C:\x.exe".
std::string ActionText(const config::ActionConfig& action, Step step, const base::Error* err,
                       const Kinds& kinds);

// Why `err` happened, when it is of a kind the program knows, in a sentence of its own; a missing file is
// named by the "path" parameter when one is given.
std::optional<std::string> PlainReason(const base::Error& err, const config::Params* params = nullptr);
// PlainReason, or else the error's own text.
std::string Reason(const base::Error& err, const config::Params* params = nullptr);

// The program's one table of words for the errors it knows: what a trigger or action kind refuses (about
// one of its parameters) and why the system did not do something. The settings window shows the same
// words next to a field.
struct KnownWords {
  std::string param;  // the parameter a refusal is about; empty for a reason of the system
  std::string text;   // "缺少按键", "热键已被其他程序或规则占用"
};
// The words of the first row of the table whose kind `err` or one of its causes carries; "%s" in a row
// stands for that error's own message (the unsupported key of a hotkey).
std::optional<KnownWords> KnownErrorWords(const base::Error& err);

}  // namespace vantrel::rule
