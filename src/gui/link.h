// Opening an external link (a web address or any other URL) with the system's default handler, the
// browser for http and https. Any thread; the call returns once the system has accepted or refused.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantrel::gui {

// Errors: "open external %q: not a URL" when the text has no URL scheme (so that a plain file path is
// never run through this door); "open external %q failed: code %d" with the system's code.
base::Status OpenExternal(std::string_view url);

// True when `text` starts with a URL scheme of at least two characters and a colon (RFC 3986:
// a letter, then letters, digits, '+', '-' or '.'). A drive letter such as "C:" is not a scheme.
bool HasUrlScheme(std::string_view text);

}  // namespace vantrel::gui
