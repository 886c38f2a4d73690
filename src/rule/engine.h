// The rule engine: receives every trigger event, picks at most one rule for it from the current snapshot
// (global switch, priority order, fullscreen setting, cool-down, one run per rule id at a time) and runs
// that rule's action chain on a task of its own under a deadline. Created by the runtime and kept for the
// life of the process. HandleEvent is called by the trigger threads, concurrently, and returns at once;
// SetSnapshot by the runtime's apply path; SetFullscreenProvider once before any trigger starts. What it
// decides and what each run does is also told to an optional observer (rule/observer.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/log.h"
#include "rule/observer.h"
#include "rule/snapshot.h"
#include "rule/snapshot_cell.h"
#include "trigger/trigger.h"

namespace vantrel::rule {

inline constexpr std::chrono::seconds kRunTimeout{10};

struct EngineOptions {
  // Makes the actions of a run (the action registry's New); required.
  NewActionFunc new_action;
  // The deadline of each run, counted from its start.
  std::chrono::steady_clock::duration run_timeout = kRunTimeout;
  // The clock of cool-downs and of the "rule fired" throttling; empty means the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Told every event's outcome and every run's results; null for none. Not owned; outlives the engine.
  EngineObserver* observer = nullptr;
};

class Engine {
 public:
  // Starts without a snapshot and without a fullscreen probe.
  Engine(std::shared_ptr<base::Logger> logger, EngineOptions options);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Waits for the runs in progress: they use the engine.
  ~Engine();

  // Publishes a new rule set in one atomic step. Events that arrive afterwards see it; runs already
  // started keep the rule they were started with. Null withdraws the rule set.
  void SetSnapshot(std::shared_ptr<const Snapshot> snap);
  std::shared_ptr<const Snapshot> CurrentSnapshot() const;

  // The fullscreen probe, asked on the trigger's thread at most once per event and only when a rule that
  // matches the event does not run under a fullscreen program. Set once, before any trigger starts;
  // without one no fullscreen program is ever in front.
  void SetFullscreenProvider(std::function<bool()> probe);

  // Decides on `ev` and possibly starts a run; never waits for actions. The matching path takes no lock
  // and allocates nothing; the cool-down and the run guard take the engine's lock briefly. Without an
  // observer no reason is looked for when nothing runs.
  void HandleEvent(const trigger::Event& ev);

  // Blocks until every run started so far has ended.
  void Wait();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  enum class Admission { kAdmitted, kCooldown, kRunning };

  TimePoint Now() const;
  // Tells the observer why no rule was chosen: a rule passed over for a fullscreen program (`skipped`),
  // else a switched-off rule that matches, else no match at all.
  void ReportNoneChosen(const Snapshot& snap, const trigger::Event& ev, const config::Rule* skipped);
  // Cool-down check and run guard of the chosen rule, under mu_. The cool-down time is stored as soon
  // as the check accepts, so it counts even when the guard then refuses.
  Admission Admit(const config::Rule& rule);
  void Release(const std::string& id);
  // `keep` holds the snapshot that `rule` belongs to.
  void RunRule(const config::Rule& rule, const std::shared_ptr<const Snapshot>& keep,
               const trigger::Event& ev);
  // Makes, checks and executes the action at `index`, writing its record; may throw what the action
  // throws. With an observer the action's context carries a slot for a late result.
  class LateReport;
  Step RunAction(const base::Context& ctx, const config::Rule& rule,
                 const std::shared_ptr<const Snapshot>& keep, std::size_t index,
                 std::optional<base::Error>& err, std::shared_ptr<LateReport>& late);
  void EndRun();

  std::shared_ptr<base::Logger> logger_;
  NewActionFunc new_action_;
  std::chrono::steady_clock::duration run_timeout_;
  std::function<TimePoint()> now_;
  std::function<bool()> fullscreen_;
  EngineObserver* const observer_;
  SnapshotCell<Snapshot> snap_;

  std::mutex mu_;  // guards the three maps; never held while an action runs or a record is written
  std::unordered_map<std::string, TimePoint> last_exec_;
  std::unordered_map<std::string, TimePoint> last_log_;
  std::unordered_set<std::string> running_;

  std::mutex runs_mu_;
  std::condition_variable runs_cv_;
  std::int64_t runs_ = 0;

  class RunPool;
  std::unique_ptr<RunPool> pool_;  // last: its threads end after the runs have
};

}  // namespace vantrel::rule
