// The "open_url" action kind: opens an http or https link with the system's default handler through
// the GUI toolkit, and the small parser of the generic URI syntax it checks links with. Stateless; any
// number may run at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "action/action.h"
#include "base/error.h"

namespace vantrel::action {

// The parts of a URI reference that the action looks at.
struct ParsedURL {
  std::string scheme;  // as written; empty when the text has none
  std::string host;    // with the port, when there is an authority
  std::string rest;    // path, query and fragment
};

// Identities of the action's refusals, for the settings window's own words.
inline constexpr base::ErrorKind kURLMissing{"url missing"};
inline constexpr base::ErrorKind kURLInvalid{"url invalid"};
inline constexpr base::ErrorKind kURLScheme{"url scheme unsupported"};

// Parses generic URI syntax. Errors: "invalid control character in URL", "missing protocol scheme" (a
// colon before any scheme character), "invalid URL escape %q", "invalid port %q after host",
// "invalid character %q in host name".
base::Result<ParsedURL> ParseURL(std::string_view text);

// Validate: "open_url: missing param \"url\"" (kURLMissing), "open_url: invalid url: %v" (kURLInvalid),
// "open_url: unsupported scheme %q (want http/https)" (kURLScheme). Execute: the toolkit's error unchanged,
// or "open_url: shell backend unavailable: %v" when the toolkit call threw.
std::shared_ptr<Action> NewOpenURLAction();

// The kind's descriptor ("打开链接", one "url" parameter).
Kind OpenURLKind();

}  // namespace vantrel::action
