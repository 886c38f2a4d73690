// Costs of reading and writing "config.json": the whole Load of a large valid file (stat, read, decode,
// repair of the global section) and the atomic Save (encode, temporary file, rename), plus the pure
// decode and encode steps to show where the time goes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/fs.h"
#include "config/json.h"
#include "config/storage.h"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;

// A configuration of `n` rules shaped like the defaults, as a user with many rules would have.
Config manyRules(int n) {
  Config c = Default();
  const Config defaults = Default();
  c.Rules.clear();
  for (int i = 0; i < n; ++i) {
    Rule r = defaults.Rules[static_cast<std::size_t>(i) % defaults.Rules.size()];
    const std::string number = std::to_string(i);
    r.ID.append("-").append(number);
    r.Name.append(" #").append(number);
    r.Priority = i % 200;
    c.Rules.push_back(std::move(r));
  }
  return c;
}

class BenchDir {
 public:
  BenchDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("vantrel-config-bench-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file() const { return (path_ / "config.json").string(); }

 private:
  fs::path path_;
};

void BM_LoadFile(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.file();
  if (!Save(path, manyRules(static_cast<int>(state.range(0)))).ok()) {
    state.SkipWithError("save failed");
    return;
  }
  const auto size = base::Stat(path)->size;
  for (auto _ : state) {
    LoadResult loaded = LoadFile(path);
    if (!loaded.ok()) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LoadFile)->Arg(6)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.file();
  const Config c = manyRules(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!Save(path, c).ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.SetBytesProcessed(base::Stat(path)->size * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Save)->Arg(6)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Unmarshal(benchmark::State& state) {
  const std::string text = *MarshalConfig(manyRules(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto c = UnmarshalConfig(text);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_Unmarshal)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Marshal(benchmark::State& state) {
  const Config c = manyRules(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = MarshalConfig(c);
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_Marshal)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrel::config
