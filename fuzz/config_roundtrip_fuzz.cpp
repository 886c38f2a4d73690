// The JSON form of the configuration: whatever reads, writes; what is written reads back to the same
// records; and writing those gives the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/json.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = config::UnmarshalConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) {
    return 0;
  }
  const auto written = config::MarshalConfig(*read);
  if (!written.ok()) {
    std::abort();  // reading refuses every value that writing cannot hold
  }
  const auto reread = config::UnmarshalConfig(*written);
  if (!reread.ok() || *reread != *read) {
    std::abort();
  }
  // The first write may change a number's form (-0 reads back as 0); from then on the bytes are fixed.
  const auto rewritten = config::MarshalConfig(*reread);
  if (!rewritten.ok() || config::MarshalConfig(*config::UnmarshalConfig(*rewritten)).value() != *rewritten) {
    std::abort();
  }
  return 0;
}
