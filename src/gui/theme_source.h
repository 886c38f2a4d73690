// Where the application's light or dark look comes from: fixed to light, fixed to dark, or following
// the system's app theme. Values and pure functions; any thread.
#pragma once

#include <string_view>

namespace vantrel::gui {

enum class ThemeSource { kSystem, kLight, kDark };

// "light" and "dark" map to themselves; every other text (including "system") maps to kSystem.
ThemeSource ParseThemeSource(std::string_view text);
// "system", "light" or "dark".
std::string_view ThemeSourceName(ThemeSource source);
// Whether the application should draw dark, given its source and the system's current app theme.
constexpr bool EffectiveDark(ThemeSource source, bool system_dark) {
  return source == ThemeSource::kDark || (source == ThemeSource::kSystem && system_dark);
}

}  // namespace vantrel::gui
