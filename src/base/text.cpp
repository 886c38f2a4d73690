#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf.h"

namespace vantrel::base {

bool IsPrintRune(char32_t r) {
  if (r < 0x20 || (r >= 0x7F && r <= 0xA0)) {
    return false;
  }
  if (r == 0xAD || r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) ||
      (r >= 0x205F && r <= 0x206F) || r == 0x3000 || r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) {
    return false;
  }
  if ((r >= 0xD800 && r <= 0xF8FF) || (r & 0xFFFE) == 0xFFFE || (r >= 0xFDD0 && r <= 0xFDEF)) {
    return false;
  }
  if (r >= 0xE0000) {
    return false;
  }
  return true;
}

void AppendHex(std::string& out, std::uint64_t v, int min_digits, HexCase hex_case) {
  const char* digits = hex_case == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[16];
  int n = 0;
  do {
    buf[n++] = digits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  for (int i = n; i < min_digits; ++i) {
    out += '0';
  }
  while (n > 0) {
    out += buf[--n];
  }
}

namespace {

// Shortest round-trip digits of |v| and its decimal point position: v = 0.d1d2d3... × 10^dp.
struct Digits {
  std::string digits;
  int dp = 0;
};

Digits ShortestDigits(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = s.find('e');
  Digits d;
  for (char c : s.substr(0, e)) {
    if (c != '.') {
      d.digits += c;
    }
  }
  const int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
  }
  d.dp = exp + 1;
  return d;
}

std::string ExpForm(bool neg, const Digits& d, bool pad_exponent) {
  std::string out = neg ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  int exp = d.dp - 1;
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10 && pad_exponent) {
    out += '0';
  }
  out += std::to_string(exp);
  return out;
}

std::string FixedForm(bool neg, const Digits& d) {
  std::string out = neg ? "-" : "";
  const int nd = static_cast<int>(d.digits.size());
  if (d.dp <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.dp), '0');
    out += d.digits;
  } else if (d.dp >= nd) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.dp - nd), '0');
  } else {
    out += d.digits.substr(0, static_cast<std::size_t>(d.dp));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.dp));
  }
  return out;
}

std::string SpecialFloat(double v) {
  if (std::isnan(v)) {
    return "NaN";
  }
  return v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t r = DecodeUtf8(s, i);
    if (r == 0xFFFD && !(i - start == 3)) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[start]), 2, HexCase::kLower);
      continue;
    }
    switch (r) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (IsPrintRune(r)) {
      out.append(s.substr(start, i - start));
    } else if (r < 0x20 || r == 0x7F) {
      out += "\\x";
      AppendHex(out, r, 2, HexCase::kLower);
    } else if (r < 0x10000) {
      out += "\\u";
      AppendHex(out, r, 4, HexCase::kLower);
    } else {
      out += "\\U";
      AppendHex(out, r, 8, HexCase::kLower);
    }
  }
  out += '"';
  return out;
}

std::string FormatFloatG(double v) {
  if (!std::isfinite(v)) {
    return SpecialFloat(v);
  }
  if (v == 0) {
    return std::signbit(v) ? "-0" : "0";
  }
  const Digits d = ShortestDigits(v);
  const int exp = d.dp - 1;
  if (exp < -4 || exp >= 6) {
    return ExpForm(v < 0, d, true);
  }
  return FixedForm(v < 0, d);
}

std::string FormatFloatJSON(double v) {
  if (!std::isfinite(v)) {
    return "null";
  }
  if (v == 0) {
    return std::signbit(v) ? "-0" : "0";
  }
  const double a = std::fabs(v);
  const Digits d = ShortestDigits(v);
  if (a < 1e-6 || a >= 1e21) {
    return ExpForm(v < 0, d, false);
  }
  return FixedForm(v < 0, d);
}

std::string FormatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      out += ' ';
    }
    out += items[i];
  }
  out += ']';
  return out;
}

namespace {

struct Directive {
  bool minus = false, plus = false, zero = false, space = false, sharp = false;
  int width = -1;
  int prec = -1;
  char verb = 'v';
};

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    DecodeUtf8(s, i);
    ++n;
  }
  return n;
}

void Pad(std::string& out, const std::string& body, const Directive& sp, bool numeric) {
  const std::size_t n = RuneCount(body);
  if (sp.width < 0 || n >= static_cast<std::size_t>(sp.width)) {
    out += body;
    return;
  }
  const std::size_t fill = static_cast<std::size_t>(sp.width) - n;
  if (sp.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (sp.zero && numeric) {
    std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string IntText(std::int64_t v, const Directive& sp) {
  std::string s;
  const bool neg = v < 0;
  const std::uint64_t mag = neg ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  if (sp.verb == 'x' || sp.verb == 'X') {
    char buf[32];
    std::snprintf(buf, sizeof buf, sp.verb == 'x' ? "%llx" : "%llX", static_cast<unsigned long long>(mag));
    s = buf;
  } else if (sp.verb == 'c') {
    std::string r;
    AppendUtf8(r, static_cast<char32_t>(v));
    return r;
  } else {
    s = std::to_string(mag);
  }
  if (sp.prec >= 0 && static_cast<int>(s.size()) < sp.prec) {
    s.insert(0, static_cast<std::size_t>(sp.prec) - s.size(), '0');
  }
  const char* sign = neg ? "-" : sp.plus ? "+" : sp.space ? " " : "";
  return sign + s;
}

std::string UintText(std::uint64_t v, const Directive& sp) {
  if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
    return IntText(static_cast<std::int64_t>(v), sp);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf,
                sp.verb == 'x'   ? "%llx"
                : sp.verb == 'X' ? "%llX"
                                 : "%llu",
                static_cast<unsigned long long>(v));
  return buf;
}

std::string FloatText(double v, const Directive& sp) {
  if (!std::isfinite(v)) {
    return SpecialFloat(v);
  }
  std::string s;
  if (sp.verb == 'v' || ((sp.verb == 'g' || sp.verb == 'G') && sp.prec < 0)) {
    s = FormatFloatG(v);
  } else {
    char fmt[16];
    const char verb = (sp.verb == 'f' || sp.verb == 'F' || sp.verb == 'e' || sp.verb == 'E' ||
                       sp.verb == 'g' || sp.verb == 'G')
                          ? sp.verb
                          : 'g';
    std::snprintf(fmt, sizeof fmt, "%%.%d%c", sp.prec < 0 ? 6 : sp.prec, verb);
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, v);
    s = buf;
  }
  const char* sign = (v >= 0 && sp.plus) ? "+" : (v >= 0 && sp.space) ? " " : "";
  return sign + s;
}

std::string HexOfBytes(std::string_view s, bool upper) {
  std::string out;
  static const char kLo[] = "0123456789abcdef";
  static const char kUp[] = "0123456789ABCDEF";
  const char* h = upper ? kUp : kLo;
  for (unsigned char c : s) {
    out += h[c >> 4];
    out += h[c & 0xF];
  }
  return out;
}

std::string StringText(std::string_view s, const Directive& sp) {
  switch (sp.verb) {
    case 'q':
      return Quote(s);
    case 'x':
      return HexOfBytes(s, false);
    case 'X':
      return HexOfBytes(s, true);
    default:
      break;
  }
  if (sp.prec >= 0) {
    std::size_t i = 0;
    for (int n = 0; n < sp.prec && i < s.size(); ++n) {
      DecodeUtf8(s, i);
    }
    return std::string(s.substr(0, i));
  }
  return std::string(s);
}

}  // namespace

namespace {
constexpr int kMaxFormatNumber = 1000000;
}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Directive sp;
    std::size_t j = i + 1;
    for (; j < format.size(); ++j) {
      const char f = format[j];
      if (f == '-') {
        sp.minus = true;
      } else if (f == '+') {
        sp.plus = true;
      } else if (f == '0') {
        sp.zero = true;
      } else if (f == ' ') {
        sp.space = true;
      } else if (f == '#') {
        sp.sharp = true;
      } else {
        break;
      }
    }
    // As Go does, a width or precision that grows past a million drops the rest of the format, which
    // then ends in "%!(NOVERB)".
    auto number = [&](int* out) {
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        if (*out > kMaxFormatNumber) {
          j = format.size();
          return;
        }
        *out = *out * 10 + (format[j] - '0');
        ++j;
      }
    };
    if (j < format.size() && format[j] >= '0' && format[j] <= '9') {
      sp.width = 0;
      number(&sp.width);
    }
    if (j < format.size() && format[j] == '.') {
      ++j;
      sp.prec = 0;
      number(&sp.prec);
    }
    if (j >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    sp.verb = format[j];
    i = j;
    if (next == args.end()) {
      out += "%!";
      out += sp.verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& arg = *next++;
    std::string body;
    bool numeric = false;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string_view>) {
            body = StringText(v, sp);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            numeric = true;
            body = (sp.verb == 'f' || sp.verb == 'g' || sp.verb == 'e')
                       ? FloatText(static_cast<double>(v), sp)
                   : sp.verb == 'q' ? Quote(std::to_string(v))
                                    : IntText(v, sp);
          } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            numeric = true;
            body = UintText(v, sp);
          } else if constexpr (std::is_same_v<T, double>) {
            numeric = true;
            body = FloatText(v, sp);
          } else if constexpr (std::is_same_v<T, bool>) {
            body = v ? "true" : "false";
          } else if constexpr (std::is_same_v<T, const Error*>) {
            body = StringText(v->message(), sp);
          } else {
            if (sp.verb == 'q') {
              std::vector<std::string> quoted;
              for (const std::string& item : *v) {
                quoted.push_back(Quote(item));
              }
              body = FormatList(quoted);
            } else {
              body = FormatList(*v);
            }
          }
        },
        arg.value());
    Pad(out, body, sp, numeric);
  }
  if (next != args.end()) {
    out += "%!(EXTRA";
    for (; next != args.end(); ++next) {
      out += ' ';
      out += Format("%v", {*next});
    }
    out += ')';
  }
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') {
      x = static_cast<char>(x - 'A' + 'a');
    }
    if (y >= 'A' && y <= 'Z') {
      y = static_cast<char>(y - 'A' + 'a');
    }
    if (x != y) {
      return false;
    }
  }
  return true;
}

namespace {
bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}
}  // namespace

std::string_view TrimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t i = start;
    if (!IsSpaceRune(DecodeUtf8(s, i))) {
      break;
    }
    start = i;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) {
      --k;
    }
    std::size_t i = k;
    if (!IsSpaceRune(DecodeUtf8(s, i))) {
      break;
    }
    end = k;
  }
  return s.substr(start, end - start);
}

std::optional<bool> ParseBool(std::string_view s) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) {
      return true;
    }
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) {
      return false;
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::base
