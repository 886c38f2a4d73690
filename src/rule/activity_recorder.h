// The engine's observer that keeps the user informed: every event's outcome and every run's results go
// into the activity log in the user's words, and a rule that could not complete is told in a notice,
// once until it completes again or a new configuration is applied (FailureNotices). Owned by the runtime
// beside the log, made before the engine and kept until the engine is gone.
//
// Threads: the observer methods run on the trigger and run threads (rule/observer.h); NewConfiguration
// on whichever thread applies a configuration. The notice callback runs on the run's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "rule/activity.h"
#include "rule/failure_notices.h"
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
  // `log` outlives the recorder. `allowed` says whether notices may be shown at all (the global
  // notification switch); empty means always.
  ActivityRecorder(ActivityLog& log, TellFunc tell, std::function<bool()> allowed = {});

  void OnEvent(const trigger::Event& ev, Outcome outcome, const config::Rule* rule) override;
  void OnAction(const config::Rule& rule, std::size_t index, Step step, const base::Error* err) override;
  void OnRunEnd(const config::Rule& rule, int failed) override;

  // A configuration has been applied: every rule's next failure is told again.
  void NewConfiguration() { notices_.Reset(); }

 private:
  struct Run {
    std::uint64_t entry = 0;
    std::string first_failure;  // the words of the first action that failed
  };

  ActivityLog& log_;
  const TellFunc tell_;
  const std::function<bool()> allowed_;
  FailureNotices notices_;
  std::mutex mu_;  // guards runs_; never held while the log or the callback is called
  // The runs in progress by rule id: the engine runs one rule id at a time.
  std::unordered_map<std::string, Run> runs_;
};

}  // namespace vantrel::rule
