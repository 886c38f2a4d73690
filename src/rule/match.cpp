/*
 * Decides whether an event fits a rule by comparing parameter values with payload strings in text
 * form. Matches checks the type, then the shared keys, then the conditions, and stops at the first
 * mismatch. SameText compares strings, booleans and integers directly and leaves other values to
 * DefaultText, which builds the text through AppendText. Both routes must give the same form for a
 * value, or matching and displayed text would disagree.
 */
#include "rule/match.h"

#include <charconv>
#include <cstdint>

#include "base/text.h"

namespace vantrel::rule {
namespace {

template <typename I>
bool SameInteger(I i, std::string_view text) {
  // The longest 64-bit values take 20 characters, such as -9223372036854775808; to_chars writes no
  // terminator, so the length comes from end.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  return ec == std::errc() && std::string_view(buf, static_cast<std::size_t>(end - buf)) == text;
}

void AppendText(const config::ParamValue& v, std::string& out) {
  using T = config::ParamValue::value_t;
  switch (v.type()) {
    case T::string:
      out += v.get_ref<const std::string&>();
      return;
    case T::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case T::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return;
    case T::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case T::number_float:
      out += base::FormatFloatG(v.get<double>());
      return;
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) {
          out += ' ';
        }
        first = false;
        AppendText(e, out);
      }
      out += ']';
      return;
    }
    case T::object: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) {
          out += ' ';
        }
        first = false;
        out += k;
        out += ':';
        // Recursion handles nesting: {"a":[1,2]} becomes map[a:[1 2]].
        AppendText(e, out);
      }
      out += ']';
      return;
    }
    default:  // null, binary, discarded
      out += "<nil>";
      return;
  }
}

}  // namespace

std::string DefaultText(const config::ParamValue& v) {
  std::string out;
  AppendText(v, out);
  return out;
}

bool SameText(const config::ParamValue& v, std::string_view text) {
  using T = config::ParamValue::value_t;
  switch (v.type()) {
    case T::string:
      return v.get_ref<const std::string&>() == text;
    case T::boolean:
      return text == (v.get<bool>() ? "true" : "false");
    case T::number_integer:
      return SameInteger(v.get<std::int64_t>(), text);
    case T::number_unsigned:
      return SameInteger(v.get<std::uint64_t>(), text);
    default:
      return DefaultText(v) == text;
  }
}

bool Matches(const config::Rule& rule, const trigger::Event& ev) {
  if (rule.trigger.type != ev.type) {
    return false;
  }
  // Both maps are sorted by key: walk them side by side and compare the keys they share.
  const config::Params& params = rule.trigger.params;
  auto p = params.begin();
  auto e = ev.payload.begin();
  while (p != params.end() && e != ev.payload.end()) {
    // A key found on one side only is skipped: a rule with corner still matches a payload with
    // corner and screen.
    const int c = p->first.compare(e->first);
    if (c < 0) {
      ++p;
    } else if (c > 0) {
      ++e;
    } else {
      if (!SameText(p->second, e->second)) {
        return false;
      }
      ++p;
      ++e;
    }
  }
  if (ev.conditions) {
    for (const auto& [name, value] : *ev.conditions) {
      const auto it = params.find(name);
      // Conditions are stricter: a set value needs an equal parameter, compared without text
      // conversion, and an unset one needs the parameter absent.
      if (value ? it == params.end() || it->second != *value : it != params.end()) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace vantrel::rule
