// The settings window's words for what the trigger and action kinds refuse, and for why a trigger did
// not start, from the program's one table of error words (rule::KnownErrorWords): the identities of the
// kinds' errors (their messages are English, for the log) give the parameter a refusal is about and a
// short Chinese text that names what is wrong. Pure functions over values; any thread.
#pragma once

#include <string>

#include "base/error.h"

namespace vantrel::settings {

struct Refusal {
  std::string param;  // the parameter the text belongs next to; empty when the table does not know it
  std::string text;   // "缺少按键"
};

// A trigger factory's or an action Validate's error. One the table does not know keeps its own text
// behind "参数有误：".
Refusal DescribeRefusal(const base::Error& err);

// Why a trigger could not be made or started: a refusal's text, the system's reason in the window's
// words ("热键已被其他程序或规则占用"), or "未能启动（详见日志）".
std::string DescribeStartFailure(const base::Error& err);

}  // namespace vantrel::settings
