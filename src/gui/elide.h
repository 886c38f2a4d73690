// Text that does not fit a width, shortened at a character boundary and ended with an ellipsis. Pure
// function over the fonts' measurements; any thread.
#pragma once

#include <string>
#include <string_view>

#include "gui/text.h"

namespace vantrel::gui {

// `text` when it fits `max_width` units in `style`; otherwise its longest start that fits together with
// "…", cut between whole characters (never inside a UTF-8 sequence), followed by "…".
std::string ElideText(Fonts& fonts, std::string_view text, const TextStyle& style, float max_width);

}  // namespace vantrel::gui
