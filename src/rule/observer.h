// What the rule engine decided and what its runs did, told to one optional observer (the activity page
// and the failure notices listen here). The engine holds a plain pointer set before any trigger starts;
// the observer outlives the engine. Its methods are called on the trigger threads and on the run threads,
// several at once, so they must be thread-safe and quick: HandleEvent waits for OnEvent.
#pragma once

#include <cstddef>

#include "base/error.h"
#include "config/config.h"
#include "trigger/trigger.h"

namespace vantrel::rule {

// What became of one trigger event.
enum class Outcome {
  kFired,           // the rule's run started
  kNoRules,         // no rule set has been published yet
  kEngineOff,       // the global switch is off
  kNoMatch,         // no rule matches the event
  kRuleDisabled,    // only rules that are switched off match it (the rule: the first of them)
  kFullscreen,      // the rules that match skip fullscreen programs, and one is in front (the first)
  kCooldown,        // the chosen rule is within its cool-down
  kAlreadyRunning,  // the chosen rule's previous run has not ended
  kNotStarted,      // no thread could be had for the run
};

// How one action of a run ended.
enum class Step {
  kOk,
  kUnknown,   // the action could not be made (a type this program does not have)
  kInvalid,   // its parameters were refused just before it ran
  kFailed,    // it ran and returned an error
  kPanic,     // a failure escaped it; the rest of the chain was not run
  kDeferred,  // it handed its work on (action/late_result.h); OnLateResult tells how that went
};

class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  // `rule` is the rule the outcome is about; null for kNoRules, kEngineOff and kNoMatch. kFired comes
  // from the run's own thread as it starts, before its first OnAction; every other outcome from the
  // trigger's thread inside HandleEvent. The references live for the call only.
  virtual void OnEvent(const trigger::Event& ev, Outcome outcome, const config::Rule* rule) = 0;
  // Run thread: the action at `index` of the rule's chain ended; `err` is null for kOk.
  virtual void OnAction(const config::Rule& rule, std::size_t index, Step step, const base::Error* err) = 0;
  // Run thread: the run is over; `failed` actions did not complete (a panic counts as one). Deferred
  // actions are not counted: their results may still come.
  virtual void OnRunEnd(const config::Rule& rule, int failed) = 0;
  // Whichever thread finished the work, possibly after OnRunEnd: how the deferred action at `index`
  // ended; `err` is null when it completed. Called once per kDeferred.
  virtual void OnLateResult(const config::Rule& rule, std::size_t index, const base::Error* err) = 0;
};

}  // namespace vantrel::rule
