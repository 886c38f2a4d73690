// What is wrong with a configuration text, in terms its author can act on: where in the file (line and
// column) or which member, and why, plus the plain-language sentence the program shows. Values only;
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::config {

struct ReadProblem {
  enum class What : std::uint8_t {
    kNone,
    kSyntax,         // the text is not JSON at `line`:`column`; `found` is what stands there
    kTrailingComma,  // a comma before a closing bracket
    kMissingComma,   // two values or members with nothing between them
    kUnfinished,     // the text ends inside an object, list or string
    kTooDeep,        // lists and objects nested deeper than the program reads
    kWrongType,      // `field` holds a value of another type than `expected`
    kOutOfRange,     // a number too large for any value (`found`), or one `field` cannot take
    kTooLarge,       // the file is larger than the program reads (`size` bytes)
    kVersion,        // the file's version cannot be brought to the current one
  };
  What what = What::kNone;
  int line = 0;    // 1-based; 0 when the problem has no place in the text
  int column = 0;  // 1-based, in characters
  std::string found;
  std::string field;     // "rules[1].trigger.x"
  std::string expected;  // the reader's name of the type: "integer", "bool", "string", "object", "list"
  std::int64_t size = 0;

  bool has_place() const { return line > 0; }
};

// The syntax problem the JSON reader met after reading `offset` bytes of `text` and described in
// `message`: the kind of mistake, told from the tokens around that place, and where to mend it (for a
// trailing comma the comma, for a missing one the place it belongs, for an open string its quote).
ReadProblem SyntaxProblem(std::string_view text, std::size_t offset, std::string_view message);

// The problem as one sentence for the user, without the file's name: "第 12 行第 5 列：多余的逗号".
std::string DescribeProblem(const ReadProblem& p);
// The same, led by the name of the file at `path`: "config.json 第 12 行第 5 列：多余的逗号".
std::string DescribeFileProblem(const std::string& path, const ReadProblem& p);

}  // namespace vantrel::config
