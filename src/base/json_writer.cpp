/*
 * Builds JSON text in one string as calls arrive, without a tree in between. Each value or key
 * first passes through BeforeValue, which uses a stack of open levels to decide on a comma and a
 * line break, and a flag to keep a value on the line of its key. Value walks a parsed tree through
 * the same calls, so both ways give the same format. Begin and End calls must pair up, and each
 * Key must be followed by one value.
 */
#include "base/json_writer.h"

#include "base/text.h"
#include "base/utf.h"

namespace vantrel::base {

std::string JsonQuote(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&') {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
          } else {
            out += static_cast<char>(b);
          }
      }
      continue;
    }
    const std::size_t start = i;
    const char32_t r = DecodeUtf8(s, i);
    // A genuine U+FFFD takes three bytes in UTF-8 and is copied as it stands; any other length
    // means the decoder met bytes it could not read.
    if (r == 0xFFFD && i - start != 3) {
      out += "\\ufffd";  // invalid UTF-8 byte
    } else if (r == 0x2028 || r == 0x2029) {
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

void JsonWriter::Newline() {
  out_ += '\n';
  out_.append(stack_.size() * 2, ' ');
}

// Separators are written before a value, not after it, so no trailing comma has to be taken back.
// For [1,2] the first call finds the level empty and writes no comma, the second writes one.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!stack_.empty()) {
    Level& top = stack_.back();
    if (!top.empty) {
      out_ += ',';
    }
    top.empty = false;
    if (indent_) {
      Newline();
    }
  }
}

void JsonWriter::BeginObject() {
  // Must come before the push: the comma belongs to the enclosing level, not to the new one.
  BeforeValue();
  out_ += '{';
  stack_.push_back({true});
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  stack_.push_back({false});
}

void JsonWriter::EndObject() {
  const bool empty = stack_.back().empty;
  // Popped before the line break, so that the closing brace is indented like the line that opened
  // it. An empty object stays "{}".
  stack_.pop_back();
  if (indent_ && !empty) {
    Newline();
  }
  out_ += '}';
}

void JsonWriter::EndArray() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (indent_ && !empty) {
    Newline();
  }
  out_ += ']';
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  out_ += JsonQuote(key);
  out_ += indent_ ? ": " : ":";
  // Set after BeforeValue has dealt with the comma for the whole member, so that the value adds
  // none.
  after_key_ = true;
}

void JsonWriter::String(std::string_view s) {
  BeforeValue();
  out_ += JsonQuote(s);
}

void JsonWriter::Int(std::int64_t v) {
  BeforeValue();
  out_ += std::to_string(v);
}

void JsonWriter::Uint(std::uint64_t v) {
  BeforeValue();
  out_ += std::to_string(v);
}

void JsonWriter::Double(double v) {
  BeforeValue();
  out_ += FormatFloatJSON(v);
}

void JsonWriter::Bool(bool v) {
  BeforeValue();
  out_ += v ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::Value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      Null();
      break;
    case T::boolean:
      Bool(v.get<bool>());
      break;
    case T::number_integer:
      Int(v.get<std::int64_t>());
      break;
    case T::number_unsigned:
      // Kept apart from the signed case, as values above 9223372036854775807 do not fit an int64.
      Uint(v.get<std::uint64_t>());
      break;
    case T::number_float:
      Double(v.get<double>());
      break;
    case T::string:
      String(v.get_ref<const std::string&>());
      break;
    case T::array:
      BeginArray();
      for (const auto& e : v) {
        Value(e);
      }
      EndArray();
      break;
    case T::object:
      // nlohmann::json keeps object members in a std::map: ascending byte order of the keys.
      BeginObject();
      for (const auto& [k, e] : v.items()) {
        Key(k);
        Value(e);
      }
      EndObject();
      break;
    // JSON has no form for raw bytes, so they are written as null.
    case T::binary:
      Null();
      break;
  }
}

std::string MarshalJson(const nlohmann::json& v, bool indent) {
  JsonWriter w(indent);
  w.Value(v);
  return w.Take();
}

}  // namespace vantrel::base
