#include "config/problem.h"

#include <gtest/gtest.h>

#include <string>

#include "config/json.h"

namespace vantrel::config {
namespace {

ReadProblem ProblemOf(const std::string& text) {
  ReadProblem p;
  EXPECT_FALSE(UnmarshalConfig(text, &p).ok()) << text;
  return p;
}

TEST(ConfigProblem, SyntaxMistakesArePlacedWhereTheyAreMended) {
  using W = ReadProblem::What;
  struct Case {
    std::string text;
    W what;
    int line;
    int column;
    std::string said;
  };
  const std::string rules = "{\n  \"version\": 5,\n  \"rules\": [\n    {\"id\": \"a\"},\n";
  const Case cases[] = {
      // The comma before a closing bracket, in an object and in a list, after a non-ASCII text.
      {"{\"version\": 5,\n  \"rules\": [],\n}", W::kTrailingComma, 2, 14, "第 2 行第 14 列：多余的逗号"},
      {rules + "  ],\n}", W::kTrailingComma, 4, 16, "第 4 行第 16 列：多余的逗号"},
      {"{\"global\": {\"log_level\": \"信息\",}}", W::kTrailingComma, 1, 30, "第 1 行第 30 列：多余的逗号"},
      // The comma's place: right after the value before.
      {"{\"version\": 5\n  \"rules\": []}", W::kMissingComma, 1, 14, "第 1 行第 14 列：缺少逗号"},
      {rules + "    {\"id\": \"b\"} {\"id\": \"c\"}]}", W::kMissingComma, 5, 16, "第 5 行第 16 列：缺少逗号"},
      // Text that ends early, and a string left open on its line.
      {rules, W::kUnfinished, 5, 1, "第 5 行第 1 列：内容不完整，缺少括号或引号"},
      {"", W::kUnfinished, 1, 1, "第 1 行第 1 列：内容不完整，缺少括号或引号"},
      {"{\"version\": 5, \"rules\": [{\"id\": \"a}]\n}", W::kUnfinished, 1, 33,
       "第 1 行第 33 列：引号没有闭合"},
      // Anything else names what stands there.
      {"{\"version\": 5, \"global\": {\"notify\": tru}}", W::kSyntax, 1, 37,
       "第 1 行第 37 列：此处不应出现「tru」"},
      {"{\"version\": 5}}", W::kSyntax, 1, 15, "第 1 行第 15 列：此处不应出现「}」"},
      {"{\"version\": 5, \"rules\": [{\"cooldown_ms\": 1e999}]}", W::kOutOfRange, 1, 42,
       "第 1 行第 42 列：数值「1e999」超出范围"},
      // A byte-order mark takes no column.
      {"\xEF\xBB\xBF{\"version\": 5,}", W::kTrailingComma, 1, 14, "第 1 行第 14 列：多余的逗号"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    const ReadProblem p = ProblemOf(tc.text);
    EXPECT_EQ(p.what, tc.what);
    EXPECT_EQ(p.line, tc.line);
    EXPECT_EQ(p.column, tc.column);
    EXPECT_EQ(DescribeProblem(p), tc.said);
  }
}

TEST(ConfigProblem, ValuesOfTheWrongTypeNameTheirMember) {
  struct Case {
    std::string text;
    std::string said;
  };
  const Case cases[] = {
      {R"({"version": "5"})", "「version」的值应为整数"},
      {R"({"version": 5, "rules": [{"id": "a"}, {"enabled": 1}]})",
       "「rules[1].enabled」的值应为 true 或 false"},
      {R"({"version": 5, "rules": {}})", "「rules」的值应为列表 [ ]"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    const ReadProblem p = ProblemOf(tc.text);
    EXPECT_FALSE(p.has_place());
    EXPECT_EQ(DescribeProblem(p), tc.said);
  }
  // A syntax error later in the text is what the author hears of.
  EXPECT_EQ(ProblemOf(R"({"version": "5",})").what, ReadProblem::What::kTrailingComma);
}

}  // namespace
}  // namespace vantrel::config
