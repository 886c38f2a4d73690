// Links given to the "open_url" action. Beyond "no crash": a parsed link holds no control character in
// any part, and the action accepts a link only when it parses with an http or https scheme.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "action/open_url.h"
#include "config/config.h"

using namespace vantrel;

namespace {

bool HasControl(std::string_view s) {
  for (const unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      return true;
    }
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto action = action::NewOpenURLAction();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const base::Result<action::ParsedURL> parsed = action::ParseURL(text);
  if (parsed.ok() && (HasControl(parsed->scheme) || HasControl(parsed->host) || HasControl(parsed->rest))) {
    std::abort();
  }
  const config::Params params{{"url", text}};
  const bool accepted = action->Validate(params).ok();
  const bool web = parsed.ok() && (Lower(parsed->scheme) == "http" || Lower(parsed->scheme) == "https");
  if (accepted && !web) {
    std::abort();
  }
  return 0;
}
