// Text cut to fit the fixed UTF-16 buffers of the system's records (tray tooltips, balloon titles and
// bodies). Pure function; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::gui {

// The UTF-16 form of `utf8`, cut to fit a buffer of `capacity` units together with its terminating
// NUL, and never between the two halves of a surrogate pair.
std::u16string FitUtf16(std::string_view utf8, std::size_t capacity);

}  // namespace vantrel::gui
