// A JSON document read in one linear pass, with the members of every object kept in document order and
// duplicates kept too, so that the record decoders can let the later of two spellings of a member win,
// as a streaming reader would. nlohmann's ordered_json searches its member list on every insert, which
// makes an object of n members cost n^2; this tree appends instead. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantrel::config {

struct JsonNode {
  enum class Kind : std::uint8_t { kNull, kBool, kInt, kUint, kFloat, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t int_value = 0;
  std::uint64_t uint_value = 0;
  double float_value = 0;
  // A string's value; for a floating-point number the text as written, for messages.
  std::string text;
  // The member name when this node is a member of an object.
  std::string key;
  // Elements of an array or members of an object, in document order.
  std::vector<JsonNode> children;

  bool IsNull() const { return kind == Kind::kNull; }
  bool IsObject() const { return kind == Kind::kObject; }
  bool IsArray() const { return kind == Kind::kArray; }
};

// Parses `text` as one JSON value (nothing but white space may follow). Errors are the JSON reader's
// own messages ("[json.exception.parse_error.101] ..."), and "json: exceeded max depth %d" for nesting
// deeper than `max_depth`, which is refused before anything is built.
base::Result<JsonNode> ParseJsonTree(std::string_view text, int max_depth);

}  // namespace vantrel::config
