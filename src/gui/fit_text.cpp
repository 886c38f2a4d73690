/*
 * Converts to UTF-16 first and trims afterwards, so the capacity counts UTF-16 units.
 */
#include "gui/fit_text.h"

#include "base/utf.h"

namespace vantrel::gui {

std::u16string FitUtf16(std::string_view utf8, std::size_t capacity) {
  if (capacity == 0) {
    return {};
  }
  std::u16string w = base::Utf8ToUtf16(utf8);
  if (w.size() > capacity - 1) {
    std::size_t n = capacity - 1;
    // With capacity 4 and a pair at w[2] and w[3], n drops from 3 to 2.
    if (n > 0 && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF) {
      --n;  // keep a surrogate pair whole
    }
    w.resize(n);
  }
  return w;
}

}  // namespace vantrel::gui
