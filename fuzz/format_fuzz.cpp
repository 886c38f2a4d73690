// The Go-style text helpers: Format with any format text over one argument of each kind, Quote of any
// bytes, and the shortest number forms, which must read back to the same double.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const base::Error err("wrapped: cause");
  const std::vector<std::string> list{"a", "b c"};
  (void)base::Format(text, {"text", std::int64_t{-42}, std::uint64_t{7}, 3.5, true, err, list});
  (void)base::Format(text, {});
  (void)base::Quote(text);
  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    if (std::isfinite(d)) {
      for (const std::string& s : {base::FormatFloatJSON(d), base::FormatFloatG(d)}) {
        if (std::strtod(s.c_str(), nullptr) != d) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
