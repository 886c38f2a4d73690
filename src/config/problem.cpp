#include "config/problem.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "base/text.h"

namespace vantrel::config {

namespace {

// One token of JSON text as an editor's user sees it: its bytes [begin, end).
struct Token {
  std::size_t begin = 0;
  std::size_t end = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsPunct(char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':'; }

// The tokens of `text` up to and including the one that holds byte `until`: strings (with their
// escapes; one left open runs to the end of its line), single punctuation marks, and runs of anything
// else (numbers, literals, stray words).
std::vector<Token> TokensUntil(std::string_view text, std::size_t until) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    Token t{i, i + 1};
    if (text[i] == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"' && text[j] != '\n') {
        j += text[j] == '\\' ? 2 : 1;
      }
      t.end = std::min(j + 1, text.size());
    } else if (!IsPunct(text[i])) {
      std::size_t j = i;
      while (j < text.size() && !IsSpace(text[j]) && !IsPunct(text[j]) && text[j] != '"') {
        ++j;
      }
      t.end = j;
    }
    out.push_back(t);
    if (t.end > until) {
      break;
    }
    i = t.end;
  }
  return out;
}

bool EndsValue(std::string_view text, const Token& t) {
  const char c = text[t.begin];
  return c == '"' || c == '}' || c == ']' || !IsPunct(c);
}

bool StartsValue(std::string_view text, const Token& t) {
  const char c = text[t.begin];
  return c == '"' || c == '{' || c == '[' || !IsPunct(c);
}

// Line and column (1-based, the column in characters) of byte `at`; a byte-order mark at the start
// takes no column.
void Place(std::string_view text, std::size_t at, ReadProblem& p) {
  at = std::min(at, text.size());
  std::size_t line_start = 0;
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  if (line_start == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    line_start = std::min<std::size_t>(3, at);
  }
  int column = 1;
  for (std::size_t i = line_start; i < at; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  p.line = line;
  p.column = column;
}

// At most `limit` characters of `s`, cut at a character's start.
std::string Shortened(std::string_view s, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == limit) {
      return std::string(s.substr(0, i)) + "…";
    }
  }
  return std::string(s);
}

std::string TypeWord(std::string_view expected) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"integer", "整数"}, {"bool", "true 或 false"}, {"string", "文本（带引号）"}, {"list", "列表 [ ]"}};
  for (const auto& [name, word] : kWords) {
    if (expected == name) {
      return std::string(word);
    }
  }
  return "对象 { }";
}

}  // namespace

ReadProblem SyntaxProblem(std::string_view text, std::size_t offset, std::string_view message) {
  ReadProblem p;
  p.what = ReadProblem::What::kSyntax;
  // The reader's offset counts the bytes read, the offending one included.
  const std::size_t at = offset == 0 ? 0 : offset - 1;
  const bool ended = at >= text.size() || message.find("unexpected end of input") != std::string_view::npos;
  const std::vector<Token> tokens = TokensUntil(text, ended ? text.size() : at);
  if (ended || tokens.empty()) {
    p.what = ReadProblem::What::kUnfinished;
    Place(text, text.size(), p);
    return p;
  }
  const Token* here = &tokens.back();
  const Token* before = tokens.size() > 1 ? &tokens[tokens.size() - 2] : nullptr;
  if (message.find("invalid literal") != std::string_view::npos && IsPunct(text[here->begin]) &&
      before != nullptr && text[before->begin] != '"' && !IsPunct(text[before->begin])) {
    // The reader stops on the mark after a literal it could not finish ("tru}"): the literal is the
    // mistake.
    here = before;
    before = tokens.size() > 2 ? &tokens[tokens.size() - 3] : nullptr;
  }
  const char c = text[here->begin];
  if (c == '"' && (message.find("closing quote") != std::string_view::npos ||
                   message.find("must be escaped") != std::string_view::npos)) {
    // A string left open: its line is where a quote is missing.
    p.what = ReadProblem::What::kUnfinished;
    Place(text, here->begin, p);
    p.found = Shortened(text.substr(here->begin, here->end - here->begin), 20);
    return p;
  }
  if (message.find("number overflow") != std::string_view::npos) {
    p.what = ReadProblem::What::kOutOfRange;
    Place(text, here->begin, p);
    p.found = Shortened(text.substr(here->begin, here->end - here->begin), 20);
    return p;
  }
  if ((c == '}' || c == ']') && before != nullptr && text[before->begin] == ',') {
    p.what = ReadProblem::What::kTrailingComma;
    Place(text, before->begin, p);
    return p;
  }
  if (before != nullptr && EndsValue(text, *before) && StartsValue(text, *here) &&
      message.find("invalid literal") == std::string_view::npos) {
    // Where the comma belongs: right after the value before.
    p.what = ReadProblem::What::kMissingComma;
    Place(text, before->end, p);
    return p;
  }
  Place(text, here->begin, p);
  p.found = Shortened(text.substr(here->begin, here->end - here->begin), 20);
  return p;
}

std::string DescribeProblem(const ReadProblem& p) {
  std::string where;
  if (p.has_place()) {
    where = base::Format("第 %d 行第 %d 列：", {p.line, p.column});
  }
  switch (p.what) {
    case ReadProblem::What::kNone:
      return "";
    case ReadProblem::What::kSyntax:
      return where + (p.found.empty() ? "格式错误" : base::Format("此处不应出现「%s」", {p.found}));
    case ReadProblem::What::kTrailingComma:
      return where + "多余的逗号";
    case ReadProblem::What::kMissingComma:
      return where + "缺少逗号";
    case ReadProblem::What::kUnfinished:
      return where + (p.found.empty() ? "内容不完整，缺少括号或引号" : "引号没有闭合");
    case ReadProblem::What::kTooDeep:
      return "括号嵌套过深";
    case ReadProblem::What::kWrongType: {
      // A space between Chinese and Latin letters.
      const std::string word = TypeWord(p.expected);
      return base::Format("「%s」的值应为%s%s",
                          {p.field, static_cast<unsigned char>(word[0]) < 0x80 ? " " : "", word});
    }
    case ReadProblem::What::kOutOfRange:
      return p.field.empty() ? where + base::Format("数值「%s」超出范围", {p.found})
                             : base::Format("「%s」的数值超出范围", {p.field});
    case ReadProblem::What::kTooLarge:
      return base::Format("文件过大（%d 字节，最多读取 1 MB）", {p.size});
    case ReadProblem::What::kVersion:
      return "文件的版本无法识别，可能来自更新的 Vantrel";
  }
  return "";
}

std::string DescribeFileProblem(const std::string& path, const ReadProblem& p) {
  return base::BaseName(path) + (p.has_place() ? " " : "：") + DescribeProblem(p);
}

}  // namespace vantrel::config
