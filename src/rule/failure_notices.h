// When the user is told that a rule could not complete: once per rule, until that rule completes a run
// again or a new configuration is applied. The log keeps every failure; a notice for each of them would
// bury the user under balloons while a wheel turns. Owned by the runtime; any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

namespace vantrel::rule {

class FailureNotices {
 public:
  // A run of the rule `rule_id` ended with failures. True when the user is to be told now.
  bool Failed(const std::string& rule_id);
  // A run of the rule ended without failure: its next failure is told again.
  void Succeeded(const std::string& rule_id);
  // A new configuration was applied: the next failure of every rule is told again.
  void Reset();

 private:
  std::mutex mu_;                         // guards told_
  std::unordered_set<std::string> told_;  // rules told about since they last completed
};

}  // namespace vantrel::rule
