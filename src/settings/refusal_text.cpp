/*
 * Turns error values into display text by asking rule::KnownErrorWords first and falling back to a
 * general phrase.
 */
#include "settings/refusal_text.h"

#include <optional>

#include "rule/activity_words.h"

namespace vantrel::settings {

Refusal DescribeRefusal(const base::Error& err) {
  // Words without a parameter also take the fallback, unlike in DescribeStartFailure.
  if (std::optional<rule::KnownWords> words = rule::KnownErrorWords(err); words && !words->param.empty()) {
    return {words->param, words->text};
  }
  return {"", "参数有误：" + err.message()};
}

std::string DescribeStartFailure(const base::Error& err) {
  if (std::optional<rule::KnownWords> words = rule::KnownErrorWords(err)) {
    return words->text;
  }
  return "未能启动（详见日志）";
}

}  // namespace vantrel::settings
