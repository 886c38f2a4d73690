#include "config/json_tree.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace vantrel::config {

namespace {

using Json = nlohmann::json;
using Kind = JsonNode::Kind;

// Refuses nesting deeper than `max_depth` before anything recursive (building, decoding, destroying
// the tree) sees the text.
base::Status checkDepth(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        return base::Error(base::Format("json: exceeded max depth %d", {max_depth}));
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

// Receives the reader's events and appends each value to the innermost open array or object. The open
// containers are addressed by pointer: only the innermost one ever grows, and none of its children is
// open, so growing it moves nothing that a pointer refers to.
class TreeBuilder {
 public:
  bool null() {
    add(Kind::kNull);
    return true;
  }
  bool boolean(bool v) {
    add(Kind::kBool).boolean = v;
    return true;
  }
  bool number_integer(Json::number_integer_t v) {
    add(Kind::kInt).int_value = v;
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    add(Kind::kUint).uint_value = v;
    return true;
  }
  bool number_float(Json::number_float_t v, const Json::string_t& written) {
    JsonNode& n = add(Kind::kFloat);
    n.float_value = v;
    n.text = written;
    return true;
  }
  bool string(Json::string_t& v) {
    add(Kind::kString).text = std::move(v);
    return true;
  }
  bool binary(Json::binary_t&) {
    add(Kind::kNull);  // the text reader never produces binary values
    return true;
  }
  bool start_object(std::size_t) {
    open_.push_back(&add(Kind::kObject));
    return true;
  }
  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(&add(Kind::kArray));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  JsonNode Take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  JsonNode& add(Kind kind) {
    JsonNode* n = &root_;
    if (!open_.empty()) {
      JsonNode& parent = *open_.back();
      n = &parent.children.emplace_back();
      if (parent.kind == Kind::kObject) {
        n->key = std::move(key_);
      }
    }
    n->kind = kind;
    return *n;
  }

  JsonNode root_;
  std::vector<JsonNode*> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

base::Result<JsonNode> ParseJsonTree(std::string_view text, int max_depth) {
  VT_TRY(checkDepth(text, max_depth));
  TreeBuilder builder;
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    return base::Error(builder.error());
  }
  return builder.Take();
}

}  // namespace vantrel::config
