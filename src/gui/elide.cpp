/*
 * Lays out the whole string once and walks it character by character until the caret passes the
 * room left beside the ellipsis.
 */
#include "gui/elide.h"

namespace vantrel::gui {

namespace {

constexpr std::string_view kEllipsis = "…";

// The byte offset of the character after the one starting at `i`.
std::size_t NextCharacter(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    ++i;
  }
  return i;
}

}  // namespace

std::string ElideText(Fonts& fonts, std::string_view text, const TextStyle& style, float max_width) {
  const TextLayout whole = fonts.Layout(text, style);
  if (whole.width <= max_width + 0.01f) {
    return std::string(text);
  }
  // Negative when the ellipsis alone is wider than max_width; then no character is kept and the
  // bare ellipsis is returned.
  const float room = max_width - fonts.Measure(kEllipsis, style).w;
  std::size_t keep = 0;
  while (keep < text.size()) {
    const std::size_t next = NextCharacter(text, keep);
    if (whole.CaretX(next) > room) {
      break;
    }
    keep = next;
  }
  return std::string(text.substr(0, keep)) + std::string(kEllipsis);
}

}  // namespace vantrel::gui
