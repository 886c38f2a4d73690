/*
 * Checks a link's form and passes it on to be opened outside the program. ParseURL splits the text
 * into scheme, host and remainder, with CheckEscapes testing the percent escapes on the way.
 * Validate builds on that result to refuse malformed text and schemes other than http and https.
 */
#include "action/open_url.h"

#include <exception>

#include "action/params.h"
#include "base/text.h"
#include "gui/link.h"

namespace vantrel::action {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Wants two hex digits after each '%', then skips them. In "a%2" the '%' is at index 1 and 1 + 2
// reaches the size 3, so it is refused before s[i + 2] is read; substr clips the quoted part to
// "%2".
base::Status CheckEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      continue;
    }
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
      return base::Error(base::Format("invalid URL escape %q", {std::string(s.substr(i, 3))}));
    }
    i += 2;
  }
  return {};
}

class OpenURLAction : public Action {
 public:
  base::Status Execute(const base::Context& /*ctx*/, const config::Params& params) override {
    const std::string u = GetString(params, "url");
    // Exceptions become error statuses here, so a failing opener does not unwind into the code
    // that runs the action.
    try {
      return gui::OpenExternal(u);
    } catch (const std::exception& e) {
      return base::Error(base::Format("open_url: shell backend unavailable: %v", {e.what()}));
    } catch (...) {
      return base::Error("open_url: shell backend unavailable: unknown exception");
    }
  }
  base::Status Validate(const config::Params& params) const override {
    const std::string u = GetString(params, "url");
    if (u.empty()) {
      return base::Error(R"(open_url: missing param "url")", &kURLMissing);
    }
    auto parsed = ParseURL(u);
    if (!parsed.ok()) {
      return base::Error(base::Format("open_url: invalid url: %v", {parsed.error()}), &kURLInvalid);
    }
    // Lowered for the comparison only: "HTTPS" passes, and a refusal quotes the scheme as the user
    // typed it.
    const std::string scheme = base::AsciiLower(parsed->scheme);
    if (scheme != "http" && scheme != "https") {
      return base::Error(base::Format("open_url: unsupported scheme %q (want http/https)", {parsed->scheme}),
                         &kURLScheme);
    }
    return {};
  }
};

}  // namespace

base::Result<ParsedURL> ParseURL(std::string_view text) {
  // unsigned char matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and
  // fall below 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      return base::Error("invalid control character in URL");
    }
  }
  ParsedURL out;
  std::string_view rest = text;
  // A scheme is a letter followed by letters, digits, '+', '-' or '.', ended by a colon. Anything
  // else before the first colon means there is no scheme (a relative reference), unless the colon
  // comes first.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (alpha || (i > 0 && more)) {
      continue;
    }
    if (c == ':') {
      if (i == 0) {
        return base::Error("missing protocol scheme");
      }
      out.scheme = std::string(text.substr(0, i));
      rest = text.substr(i + 1);
    }
    // The first character that cannot belong to a scheme ends the search. "a/b:c" stops at the
    // slash, so scheme stays empty and rest is still the whole text.
    break;
  }
  VT_TRY(CheckEscapes(rest));
  if (rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    const std::size_t end = authority.find_first_of("/?#");
    out.rest = std::string(end == std::string_view::npos ? "" : authority.substr(end));
    authority = authority.substr(0, end);
    // The last '@' ends the user info, which is dropped: "u@v@h" leaves "h".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    // A bracketed IPv6 address has colons of its own, so the port search starts after the ']':
    // "[::1]:80" leaves ":80".
    if (!host.empty() && host[0] == '[') {
      const std::size_t close = host.find(']');
      if (close == std::string_view::npos) {
        return base::Error("missing ']' in host");
      }
      host = host.substr(close + 1);
    }
    // A colon with nothing after it passes, since the digit loop then has nothing to refuse.
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
      const std::string_view port = host.substr(colon + 1);
      for (char c : port) {
        if (c < '0' || c > '9') {
          return base::Error(base::Format("invalid port %q after host", {std::string(host.substr(colon))}));
        }
      }
      host = host.substr(0, colon);
    }
    for (char c : host) {
      if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '\\' ||
          c == '^' || c == '`') {
        return base::Error(base::Format("invalid character %q in host name", {std::string(1, c)}));
      }
    }
    out.host = std::string(authority);
  } else {
    out.rest = std::string(rest);
  }
  return out;
}

std::shared_ptr<Action> NewOpenURLAction() { return std::make_shared<OpenURLAction>(); }

Kind OpenURLKind() {
  return {"open_url",
          "打开链接",
          {{"url", "链接(URL)", "string", true, std::nullopt, {}, {}, "仅支持 http/https 链接"}},
          NewOpenURLAction};
}

}  // namespace vantrel::action
