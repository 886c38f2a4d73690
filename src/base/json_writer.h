// The JSON writer behind "config.json" and the other files the program writes. Its rules are exact:
// two-space indentation or compact form, members of maps in ascending byte order of their keys, the
// extra escapes \u003c \u003e \u0026 \u2028 \u2029, and numbers in their shortest form (integers as
// such, doubles without a fraction when whole, with an exponent from 1e21 up or below 1e-6 in size).
// Records write their members in their own order through the streaming calls. One writer per document;
// not shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::base {

class JsonWriter {
 public:
  explicit JsonWriter(bool indent) : indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The next value is the member `key` of the open object.
  void Key(std::string_view key);

  void String(std::string_view s);
  void Int(std::int64_t v);
  void Uint(std::uint64_t v);
  void Double(double v);
  void Bool(bool v);
  void Null();
  // Any parsed or built value; objects are written with their keys in ascending byte order.
  void Value(const nlohmann::json& v);

  // The document so far; no line end after the last character.
  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  void Newline();

  struct Level {
    bool is_object;
    bool empty = true;
  };
  bool indent_;
  bool after_key_ = false;
  std::vector<Level> stack_;
  std::string out_;
};

// A quoted JSON string with the program's escapes.
std::string JsonQuote(std::string_view s);
// One value in the writer's rules.
std::string MarshalJson(const nlohmann::json& v, bool indent);

}  // namespace vantrel::base
