/*
 * Hands a link to the system's handler through internal::NativeOpenExternal, but only after a
 * check of its syntax; text that fails comes back as an error.
 */
#include "gui/link.h"

#include "base/text.h"
#include "gui/app_internal.h"

namespace vantrel::gui {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool HasUrlScheme(std::string_view text) {
  const auto colon = text.find(':');
  // A colon at index 1 is taken for a drive letter, so "C:\x" fails here while "ab:" passes.
  if (colon == std::string_view::npos || colon < 2 || !IsAlpha(text[0])) {
    return false;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

base::Status OpenExternal(std::string_view url) {
  // A NUL byte would end the text early for a callee that reads it as a C string.
  if (!HasUrlScheme(url) || url.find('\0') != std::string_view::npos) {
    return base::Error(base::Format("open external %q: not a URL", {url}));
  }
  return internal::NativeOpenExternal(url);
}

}  // namespace vantrel::gui
