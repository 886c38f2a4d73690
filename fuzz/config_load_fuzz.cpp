// "config.json" from raw bytes through the same path as a start of the program: the bytes are the file,
// and LoadFile reads, upgrades and writes back, normalises, or sets it aside and writes the defaults.
// Beyond "no crash": exactly one of the three outcomes, a returned configuration is normalised, and a
// second load of whatever is on disk now gives the same configuration without error. A file that could
// not be read is described for the user, at a place that exists in the text.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/fs.h"
#include "config/problem.h"
#include "config/storage.h"
#include "fuzz_dir.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = base::JoinPath(fuzz::ScratchDir(), "config.json");
  if (!base::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size)).ok()) {
    std::abort();
  }
  const config::LoadResult first = config::LoadFile(path, std::chrono::milliseconds(0));
  if (!first.config && !first.error) {
    std::abort();
  }
  if (first.error) {
    const config::ReadProblem& p = first.problem;
    const auto lines = std::count(data, data + size, std::uint8_t{'\n'}) + 1;
    if (config::DescribeProblem(p).empty() || p.line > lines || (p.has_place() && p.column < 1)) {
      std::abort();
    }
  }
  if (!first.config) {
    return 0;
  }
  if (!first.config->Validate().empty()) {
    std::abort();
  }
  const config::LoadResult second = config::LoadFile(path, std::chrono::milliseconds(0));
  if (!second.ok() || *second.config != *first.config) {
    std::abort();
  }
  return 0;
}
