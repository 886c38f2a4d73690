// Costs of the base layer's hot formatting paths: one log record, and a config-sized JSON document.
#include <benchmark/benchmark.h>

#include "base/json_writer.h"
#include "base/log.h"

namespace vantrel::base {
namespace {

// The record's field list is built inside the timed loop, so its construction counts towards the
// cost along with the formatting.
void BM_FormatLogRecord(benchmark::State& state) {
  // Taken once before the loop, so reading the clock is not part of the measured time.
  const auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    std::string line =
        FormatRecord(now, Level::kInfo, "rule fired",
                     {{"rule", "volume-top-wheel-up"}, {"trigger", "mouse_edge_wheel"}, {"actions", 1}});
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatLogRecord);

// The rules differ only in the number in their id, so the document's size grows almost linearly
// with `rules`.
nlohmann::json ConfigSizedDocument(int rules) {
  nlohmann::json doc = {
      {"version", 5},
      {"global", {{"enabled", true}, {"notify", true}, {"theme", "system"}, {"log_level", "info"}}}};
  // Assigning an array first makes zero rules give an empty list instead of null.
  auto& list = doc["rules"] = nlohmann::json::array();
  for (int i = 0; i < rules; ++i) {
    list.push_back(
        {{"id", "rule-" + std::to_string(i)},
         {"name", "屏幕底部滚轮调亮 & more"},
         {"enabled", true},
         {"priority", 100},
         {"trigger",
          {{"type", "mouse_edge_wheel"}, {"edge", "bottom"}, {"direction", "up"}, {"threshold_px", 32.0}}},
         {"actions", {{{"type", "brightness_up"}, {"params", {{"steps", 5}}}}}},
         {"cooldown_ms", 0}});
  }
  return doc;
}

void BM_WriteConfigJson(benchmark::State& state) {
  // Built before timing starts, so only the writing is measured.
  const nlohmann::json doc = ConfigSizedDocument(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = MarshalJson(doc, true);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Every pass writes the same document, so the last size times the iterations is the total.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_WriteConfigJson)->Arg(6)->Arg(500);

}  // namespace
}  // namespace vantrel::base
