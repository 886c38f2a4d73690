/*
 * Converts the theme setting between text and enum; each name parses back to its own value.
 */
#include "gui/theme_source.h"

namespace vantrel::gui {

ThemeSource ParseThemeSource(std::string_view text) {
  if (text == "light") {
    return ThemeSource::kLight;
  }
  if (text == "dark") {
    return ThemeSource::kDark;
  }
  // Matching is exact and case-sensitive, so "Dark" also ends here.
  return ThemeSource::kSystem;
}

std::string_view ThemeSourceName(ThemeSource source) {
  switch (source) {
    case ThemeSource::kLight:
      return "light";
    case ThemeSource::kDark:
      return "dark";
    case ThemeSource::kSystem:
      break;
  }
  return "system";
}

}  // namespace vantrel::gui
