// The engine's observer that keeps the user informed: every event's outcome and every run's results go
// into the activity log in the user's words, and a rule that could not complete is told in a notice,
// once until it completes again or a new configuration is applied (FailureNotices). Owned by the runtime
// beside the log, made before the engine and kept until the engine is gone.
//
// Threads: the observer methods run on the trigger and run threads and, for deferred actions, on the
// thread that finished their work (rule/observer.h); NewConfiguration on whichever thread applies a
// configuration. The notice callback runs on the thread that completed the run's last action.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "rule/activity.h"
#include "rule/failure_notices.h"
#include "rule/kinds.h"
#include "rule/observer.h"

namespace vantrel::rule {

inline constexpr char kFailureNoticeTitle[] = "Vantrel 规则未能完成";

struct FailureNotice {
  std::string rule;  // the rule's id, for the record
  std::string title;
  std::string body;
};

class ActivityRecorder : public EngineObserver {
 public:
  using TellFunc = std::function<void(const FailureNotice&)>;
  // `log` outlives the recorder; the kinds name the gestures and the actions. `allowed` says whether
  // notices may be shown at all (the global notification switch); empty means always.
  ActivityRecorder(ActivityLog& log, Kinds kinds, TellFunc tell, std::function<bool()> allowed = {});

  void OnEvent(const trigger::Event& ev, Outcome outcome, const config::Rule* rule) override;
  void OnAction(const config::Rule& rule, std::size_t index, Step step, const base::Error* err) override;
  void OnRunEnd(const config::Rule& rule, int failed) override;
  void OnLateResult(const config::Rule& rule, std::size_t index, const base::Error* err) override;

  // A configuration has been applied: every rule's next failure is told again.
  void NewConfiguration() { notices_.Reset(); }

 private:
  // A run's line in the log, open until the run has ended and every deferred action has reported.
  struct Run {
    std::string rule_id;
    std::string rule_label;
    std::size_t lines = 0;                    // detail lines so far, one per action
    std::map<std::size_t, std::size_t> line;  // action index -> its line, for deferred actions
    int failed = 0;
    std::string first_failure;  // the words of the first action that failed
    int waiting = 0;            // deferred actions that have not reported
    bool ended = false;
  };

  // Under mu_: notes a failed action's words.
  static void FailedLocked(Run& run, const std::string& words);
  // Closes the run's line once it is complete and tells the user when it failed.
  void FinishIfDone(std::uint64_t entry);

  ActivityLog& log_;
  const Kinds kinds_;
  const TellFunc tell_;
  const std::function<bool()> allowed_;
  FailureNotices notices_;
  std::mutex mu_;  // guards the maps below; never held while the log or the callback is called
  // The line of each rule's run in progress: the engine runs one rule id at a time.
  std::unordered_map<std::string, std::uint64_t> current_;
  std::unordered_map<std::uint64_t, Run> runs_;  // by line, until complete
  // The lines waiting for a deferred action's result, by rule id and action index, oldest first: the
  // results of one action come in the order its runs handed the work on.
  std::map<std::pair<std::string, std::size_t>, std::deque<std::uint64_t>> late_;
};

}  // namespace vantrel::rule
