// Go-style text helpers: the "%q" quoting, "%v" of values, shortest round-trip numbers, and Format(),
// a small printf with the verbs the program's messages use. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"

namespace vantrel::base {

// "%q": double quotes with Go escapes (\a \b \f \n \r \t \v \\ \", \xNN for other control bytes and
// invalid UTF-8, \uNNNN / \UNNNNNNNN for non-printing runes); printable Unicode stays as it is.
std::string Quote(std::string_view s);
// Whether Quote keeps the rune as it is (letters, marks, numbers, punctuation, symbols, ASCII space).
bool IsPrintRune(char32_t r);

// The shortest decimal form that reads back to the same double, as Go's %v writes it: exponent form
// when the decimal exponent is below -4 or at least 6 (100000, 1e+06, 1.234567e+06, 0.0001, 1e-05).
std::string FormatFloatG(double v);

// Shortest round-trip digits in plain or JSON form: no exponent between 1e-6 and 1e21, exponent form
// ("1e+21", "1e-7") outside; whole values have no fraction.
std::string FormatFloatJSON(double v);

// One argument of Format(): text, integers, doubles, booleans, errors and lists of texts.
class FormatArg {
 public:
  using Value = std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool, const Error*,
                             const std::vector<std::string>*>;

  FormatArg(std::string_view s) : v_(s) {}                      // NOLINT
  FormatArg(const std::string& s) : v_(std::string_view(s)) {}  // NOLINT
  FormatArg(const char* s) : v_(std::string_view(s)) {}         // NOLINT
  FormatArg(bool b) : v_(b) {}                                  // NOLINT
  FormatArg(double d) : v_(d) {}                                // NOLINT
  FormatArg(float d) : v_(static_cast<double>(d)) {}            // NOLINT
  FormatArg(const Error& e) : v_(&e) {}                         // NOLINT
  FormatArg(const std::vector<std::string>& l) : v_(&l) {}      // NOLINT
  template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  FormatArg(I i) {  // NOLINT
    if constexpr (std::is_signed_v<I>) {
      v_ = static_cast<std::int64_t>(i);
    } else {
      v_ = static_cast<std::uint64_t>(i);
    }
  }

  const Value& value() const { return v_; }

 private:
  Value v_;
};

// printf with Go verbs: %v %s %q %d %x %X %f %g %t %w %c and %%, with flags '-', '0', '+', ' ', a
// width and a precision ("%08x", "%5.1f", "%-10s"). %w prints an error's message. A verb that does not
// fit its argument prints "%!verb(value)"; missing arguments print "%!verb(MISSING)".
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// Go's %v of a list of texts: "[a b c]".
std::string FormatList(const std::vector<std::string>& items);

// Appends `v` in hexadecimal digits, without prefix, padded with zeros to at least `min_digits`.
enum class HexCase { kLower, kUpper };
void AppendHex(std::string& out, std::uint64_t v, int min_digits, HexCase hex_case = HexCase::kUpper);

// Lower-case ASCII copy; other bytes unchanged.
std::string AsciiLower(std::string_view s);
bool EqualFoldAscii(std::string_view a, std::string_view b);
// Trims ASCII and Unicode white space at both ends (as Go's strings.TrimSpace).
std::string_view TrimSpace(std::string_view s);

// A truth value written as "1", "t", "T", "TRUE", "true", "True" or "0", "f", "F", "FALSE", "false",
// "False" (as Go's strconv.ParseBool); nullopt for anything else, white space included.
std::optional<bool> ParseBool(std::string_view s);

}  // namespace vantrel::base
