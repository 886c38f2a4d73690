#include "config/json_tree.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace vantrel::config {

namespace {

using Json = nlohmann::json;
using Kind = JsonNode::Kind;

// Refuses nesting deeper than `max_depth` before anything recursive (building, decoding, destroying
// the tree) sees the text. On the way it counts the elements of every array and object, in the order
// they open, so that the builder sizes each one once instead of growing it (a list of half a million
// numbers would otherwise be moved twenty times). The counts are hints: malformed text, which the
// reader then refuses, may give wrong ones.
base::Status scanContainers(std::string_view text, int max_depth, std::vector<std::uint32_t>& counts) {
  struct Open {
    std::size_t slot;
    bool any;
  };
  std::vector<Open> open;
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
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    }
    const bool closes = c == ']' || c == '}';
    if (!open.empty() && !closes) {
      open.back().any = true;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (static_cast<int>(open.size()) >= max_depth) {
        return base::Error(base::Format("json: exceeded max depth %d", {max_depth}));
      }
      open.push_back({counts.size(), false});
      counts.push_back(0);
    } else if (closes) {
      if (!open.empty()) {
        counts[open.back().slot] += open.back().any ? 1 : 0;
        open.pop_back();
      }
    } else if (c == ',' && !open.empty()) {
      ++counts[open.back().slot];
    }
  }
  return {};
}

// Receives the reader's events and appends each value to the innermost open array or object. The open
// containers are addressed by pointer: only the innermost one ever grows, and none of its children is
// open, so growing it moves nothing that a pointer refers to.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::vector<std::uint32_t> sizes) : sizes_(std::move(sizes)) {}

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
    reserve();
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
    reserve();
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

  // The container just opened gets its counted size.
  void reserve() {
    if (next_size_ < sizes_.size()) {
      open_.back()->children.reserve(sizes_[next_size_++]);
    }
  }

  std::vector<std::uint32_t> sizes_;
  std::size_t next_size_ = 0;
  JsonNode root_;
  std::vector<JsonNode*> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

base::Result<JsonNode> ParseJsonTree(std::string_view text, int max_depth) {
  std::vector<std::uint32_t> sizes;
  VT_TRY(scanContainers(text, max_depth, sizes));
  TreeBuilder builder(std::move(sizes));
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    return base::Error(builder.error());
  }
  return builder.Take();
}

}  // namespace vantrel::config
