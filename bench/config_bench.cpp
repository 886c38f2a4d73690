// Costs of reading and writing "config.json": the whole Load of a large valid file (stat, read, decode,
// repair of the global section) and the atomic Save (encode, temporary file, rename), plus the pure
// decode and encode steps to show where the time goes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/tests/temp_dir.h"
#include "config/json.h"
#include "config/storage.h"

namespace vantrel::config {
namespace {

// A configuration of `n` rules shaped like the defaults, as a user with many rules would have.
Config ManyRules(int n) {
  Config c = Default();
  const Config defaults = Default();
  c.rules.clear();
  for (int i = 0; i < n; ++i) {
    Rule r = defaults.rules[static_cast<std::size_t>(i) % defaults.rules.size()];
    const std::string number = std::to_string(i);
    r.id.append("-").append(number);
    r.name.append(" #").append(number);
    r.priority = i % 200;
    c.rules.push_back(std::move(r));
  }
  return c;
}

class BenchDir : public base::testing::TempDir {
 public:
  BenchDir() : base::testing::TempDir("vantrel-config-bench-") {}
  std::string file() const { return TempDir::file("config.json"); }
};

void BM_LoadFile(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.file();
  if (!Save(path, ManyRules(static_cast<int>(state.range(0)))).ok()) {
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

// Files of one MiB (at most kMaxConfigSize) in the shapes that cost a reader most per byte, against
// the ordinary shape: rules like the defaults. Loading any of them should take at most three times as
// long as the ordinary one. Each iteration loads the file as it was written (an upgraded file is put
// back first, untimed).
std::string Repeated(std::string_view head, std::string_view unit, std::string_view tail) {
  std::string out(head);
  const std::size_t budget = static_cast<std::size_t>(kMaxConfigSize) - tail.size();
  for (bool first = true; out.size() + unit.size() + 1 <= budget; first = false) {
    if (!first) {
      out += ',';
    }
    out += unit;
  }
  out += tail;
  return out;
}

std::string OrdinaryRules(std::int64_t version) {
  const auto text = [&](int n) {
    Config c = ManyRules(n);
    c.version = version;
    return *MarshalConfig(c);
  };
  int n = 1;
  while (text(n * 2).size() <= static_cast<std::size_t>(kMaxConfigSize)) {
    n *= 2;
  }
  for (int step = n / 2; step > 0; step /= 2) {
    if (text(n + step).size() <= static_cast<std::size_t>(kMaxConfigSize)) {
      n += step;
    }
  }
  return text(n);
}

struct Shape {
  const char* name;
  std::string (*text)();
  // The file is set aside and the defaults are loaded instead.
  bool recovers;
};

const Shape kShapes[] = {
    {"ordinary_rules", [] { return OrdinaryRules(kCurrentVersion); }, false},
    {"object_90k_members",
     [] {
       std::string out = R"({"version":5,"rules":[{"id":"r","trigger":{"type":"hotkey")";
       for (int i = 0; out.size() < static_cast<std::size_t>(kMaxConfigSize) - 40; ++i) {
         out += ",\"" + std::to_string(i) + "\":1";
       }
       return out + "}}]}";
     },
     false},
    {"list_500k_numbers",
     [] {
       return Repeated(R"({"version":5,"rules":[{"id":"r","trigger":{"type":"hotkey","k":[)", "0", "]}}]}");
     },
     false},
    {"rules_350k_empty", [] { return Repeated(R"({"version":5,"rules":[)", "{}", "]}"); }, false},
    // Upgrading would write every member of every rule, far past the limit: refused before the work.
    {"rules_350k_empty_v1", [] { return Repeated(R"({"version":1,"rules":[)", "{}", "]}"); }, true},
    {"ordinary_rules_v1", [] { return OrdinaryRules(1); }, false},
    {"string_of_escapes", [] { return Repeated(R"({"version":5,"rules":[{"id":")", R"(\u00e9)", "\"}]}"); },
     false},
    {"nesting_500_deep",
     [] {
       return Repeated(R"({"version":5,"rules":[{"id":"r","trigger":{"k":[)",
                       std::string(500, '[') + std::string(500, ']'), "]}}]}");
     },
     false},
};

// Freeing a large result leaves the C library's heap with work it does at the next large request,
// which would be the next timed load; one request for a block of medium size does that work here.
void SettleHeap() {
  const auto block = std::make_unique_for_overwrite<char[]>(std::size_t{256} * 1024);
  benchmark::DoNotOptimize(block.get());
}

void BM_LoadShape(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  state.SetLabel(shape.name);
  BenchDir dir;
  const std::string path = dir.file();
  const std::string text = shape.text();
  if (text.size() > static_cast<std::size_t>(kMaxConfigSize) || !base::WriteFile(path, text).ok()) {
    state.SkipWithError("bad shape");
    return;
  }
  for (auto _ : state) {
    LoadResult loaded = LoadFile(path);
    if (!loaded.config || loaded.error.has_value() != shape.recovers) {
      state.SkipWithError(loaded.error ? loaded.error->message().c_str() : "not set aside");
      break;
    }
    benchmark::DoNotOptimize(loaded);
    state.PauseTiming();
    loaded = LoadResult{};
    SettleHeap();
    (void)base::WriteFile(path, text);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_LoadShape)->DenseRange(0, std::size(kShapes) - 1)->Unit(benchmark::kMillisecond);

// What the largest shapes cost before any text is read: the records a 1 MiB file of empty rules
// describes (one per three bytes), made and dropped.
void BM_EmptyRuleRecords(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<Rule> rules;
    rules.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      rules.emplace_back();
    }
    benchmark::DoNotOptimize(rules.data());
    state.PauseTiming();
    rules = {};
    SettleHeap();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EmptyRuleRecords)->Arg(kMaxConfigSize / 3)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.file();
  const Config c = ManyRules(static_cast<int>(state.range(0)));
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
  const std::string text = *MarshalConfig(ManyRules(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto c = UnmarshalConfig(text);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_Unmarshal)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_Marshal(benchmark::State& state) {
  const Config c = ManyRules(static_cast<int>(state.range(0)));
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
